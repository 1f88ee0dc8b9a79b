/*
 * Turns published version listings into a download address with its digest. The JDK is looked up
 * first in the mirror's folder listing and, if anything is missing there, through the vendor's
 * API; either way it is returned only with a SHA-256. Flutter comes from the release index, by
 * matching the stable channel's commit and preferring x64. Only short texts are fetched here, and
 * nothing is kept between calls.
 */
#include "setup/mirror_indexes.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <set>
#include <vector>

#include "setup/download_sources.h"
#include "setup/downloads.h"
#include "util/ascii.h"
#include "util/json.h"
#include "util/regex.h"

namespace ks {
namespace {

constexpr const char* kNoJdkDigest = "无法获取 JDK 安装包的校验值，请稍后重试";

bool is_sha256_hex(std::string_view text) {
  return text.size() == 64 && std::ranges::all_of(text, [](char c) { return is_ascii_hex_digit(c); });
}

// The numbers of a version text separated by "." (anything else counts as 0).
std::vector<long> version_numbers(std::string_view text) {
  std::vector<long> numbers;
  std::size_t start = 0;
  // The "<=" lets an empty text give {0} and "17." give {17, 0}. After the last part, start is
  // size + 1 and the loop ends.
  while (start <= text.size()) {
    const std::size_t end = std::min(text.find('.', start), text.size());
    long number = 0;
    // from_chars leaves the number untouched when there are no digits or the value overflows, so
    // it stays 0; "12x" gives 12. "17.0.12" becomes {17, 0, 12}.
    std::from_chars(text.data() + start, text.data() + end, number);
    numbers.push_back(number);
    start = end + 1;
  }
  return numbers;
}

// The digest file the mirror publishes beside an archive ("<name>.sha256.txt",
// the hex digest first), when it can be read.
std::optional<std::string> published_sha256(const std::string& archive_url) {
  const auto text = fetch_text(archive_url + ".sha256.txt");
  if (!text) return std::nullopt;
  // The digits must be followed by white space or the end, so a longer hex run is not cut to 64. A
  // file name after the digest is allowed.
  const auto digest = rx::Regex::fixed("^\\s*([0-9a-fA-F]{64})(?:\\s|$)").find(*text);
  if (!digest) return std::nullopt;
  return ascii_lower(*digest->group(*text, 1));
}

// The newest archive of the mirror's listing that has its digest file.
std::optional<JdkDownload> jdk_from_mirror(const DownloadSources& sources) {
  const auto& names = kHostDownloadNames;
  const std::string listing = sources.jdk_mirror + "/Adoptium/17/jdk/x64/" + std::string(names.os) + "/";
  const auto text = fetch_text(listing);
  if (!text) return std::nullopt;
  // Group 1 is the version, such as "17.0.12_7"; group 2 is there only when the match names the
  // digest file. That tells the two kinds of entry apart in a single pass.
  const auto pattern = rx::Regex::fixed("OpenJDK17U-jdk_x64_" + std::string(names.os) + "_hotspot_([0-9._]+)\\." +
                                        rx::escape(names.jdk_archive_extension) + "(\\.sha256\\.txt)?");
  // Sets, because a listing can name the same file more than once, for instance in a link and its
  // label.
  std::set<std::string> archives;
  std::set<std::string> with_digest;
  for (const rx::Match& match : pattern.find_all(*text)) {
    const std::string version(*match.group(*text, 1));
    (match.group(*text, 2) ? with_digest : archives).insert(version);
  }
  std::optional<std::string> newest;
  // The set is in text order, where "17.0.9_9" follows "17.0.12_7", so the newest is found by
  // comparing numbers and not by taking the last.
  for (const std::string& version : archives) {
    if (with_digest.contains(version) && (!newest || is_older_jdk_version(*newest, version))) newest = version;
  }
  if (!newest) return std::nullopt;
  const std::string url = listing + "OpenJDK17U-jdk_x64_" + std::string(names.os) + "_hotspot_" + *newest + "." +
                          std::string(names.jdk_archive_extension);
  const auto digest = published_sha256(url);
  // A digest file that is listed but unreadable gives up the mirror altogether; no older version
  // is tried, and jdk_download turns to the vendor.
  if (!digest) return std::nullopt;
  return JdkDownload{url, {DigestKind::sha256, *digest}};
}

// The vendor's latest archive (its API redirects to it) and the checksum its
// asset list publishes for it.
std::expected<JdkDownload, std::string> jdk_from_vendor(const DownloadSources& sources) {
  const std::string os(kHostDownloadNames.os);
  const auto text = fetch_text(
      sources.jdk_api + "/v3/assets/latest/17/hotspot?architecture=x64&image_type=jdk&os=" + os + "&vendor=eclipse");
  if (!text) return std::unexpected(kNoJdkDigest);
  const auto assets = parse_json(*text);
  if (!assets || !assets->is_array()) return std::unexpected(kNoJdkDigest);
  for (const Json& asset : *assets) {
    // An asset without "binary" is replaced by an empty Json, which the tests below skip. The
    // conditional makes a temporary, and the reference keeps it alive for this pass of the loop.
    const Json& binary = asset.is_object() && asset.contains("binary") ? asset["binary"] : Json();
    if (json_text(binary, "os") != os || json_text(binary, "architecture") != "x64" ||
        json_text(binary, "image_type") != "jdk" || !binary.contains("package")) {
      continue;
    }
    const std::string checksum = ascii_lower(json_text(binary["package"], "checksum"));
    // An absent checksum fails the length test, so the entry is skipped and never returned without
    // a digest.
    if (!is_sha256_hex(checksum)) continue;
    // The address names the latest build and not a certain file, so its checksum has to come from
    // the matching "latest" query above.
    return JdkDownload{sources.jdk_api + "/v3/binary/latest/17/ga/" + os + "/x64/jdk/hotspot/normal/eclipse",
                       {DigestKind::sha256, checksum}};
  }
  return std::unexpected(kNoJdkDigest);
}

// The entries of the index's releases for the stable channel's commit, in
// index order.
std::vector<const Json*> stable_candidates(const Json& index, const std::string& stable) {
  // The pointers lead into the index passed in, so the caller must keep that object alive and
  // unchanged while using them.
  std::vector<const Json*> candidates;
  const auto releases = index.find("releases");
  if (releases == index.end() || !releases->is_array()) return candidates;
  for (const Json& release : *releases) {
    // One commit can have several entries, for example one per architecture or channel, so the
    // channel is tested as well as the hash.
    if (json_text(release, "hash") == stable && json_text(release, "channel") == "stable")
      candidates.push_back(&release);
  }
  return candidates;
}

}  // namespace

// Compares the version first and the build after "_" second, as numbers: "17.0.9_9" becomes ({17,
// 0, 9}, {9}) and is older than "17.0.12_7", ({17, 0, 12}, {7}), since 9 < 12. Without "_" the
// build is 0. Equal versions are not older, and a version that is the beginning of a longer one
// is.
bool is_older_jdk_version(std::string_view a, std::string_view b) {
  const auto split = [](std::string_view text) {
    const std::size_t build = text.find('_');
    return std::pair(version_numbers(text.substr(0, build)),
                     version_numbers(build == std::string_view::npos ? "0" : text.substr(build + 1)));
  };
  return split(a) < split(b);
}

std::expected<JdkDownload, std::string> jdk_download() {
  const DownloadSources sources = download_sources();
  // Why the mirror gave nothing is not reported; the user sees only the vendor's failure, if that
  // fails too.
  if (auto mirrored = jdk_from_mirror(sources)) return *mirrored;
  return jdk_from_vendor(sources);
}

std::expected<FlutterRelease, std::string> flutter_stable_release() {
  const std::string storage = download_sources().flutter_storage;
  const auto text =
      fetch_text(storage + "/flutter_infra_release/releases/releases_" + std::string(kHostDownloadNames.os) + ".json");
  if (!text) return std::unexpected(text.error());
  const auto index = parse_json(*text);
  if (!index) return std::unexpected("解析 Flutter 版本列表失败: " + index.error());

  // This is the commit hash of the current stable release, not a version number; a missing entry
  // becomes the empty text and ends below.
  const std::string stable = json_text_at(*index, {"current_release", "stable"}).value_or("");
  if (stable.empty()) return std::unexpected("没有找到 stable 版本");
  const std::vector<const Json*> candidates = stable_candidates(*index, stable);
  if (candidates.empty()) return std::unexpected("没有找到适合本机的 Flutter 安装包");
  const auto x64 =
      std::ranges::find_if(candidates, [](const Json* r) { return json_text(*r, "dart_sdk_arch") == "x64"; });
  // Without an x64 entry the first in index order is taken; the test for an empty list above makes
  // front() valid.
  const Json& release = x64 != candidates.end() ? **x64 : *candidates.front();
  const auto archive = json_text_at(release, {"archive"});
  if (!archive) return std::unexpected("版本信息缺少下载地址");

  // Releases before the index named architectures were all x64.
  const std::string arch = json_text(release, "dart_sdk_arch");
  FlutterRelease found;
  // "archive" is a path relative to the releases folder, so the package comes from the same
  // storage as the index.
  found.url = storage + "/flutter_infra_release/releases/" + *archive;
  found.label = json_text(release, "version") + " (" + (arch.empty() ? "x64" : arch) + ")";
  const std::string sha256 = json_text(release, "sha256");
  // Only 64 lower-case hex digits are taken over; otherwise the field stays empty, which
  // install_flutter reads as no digest to compare.
  if (rx::Regex::fixed("^[0-9a-f]{64}$").matches(sha256)) found.sha256 = sha256;
  return found;
}

}  // namespace ks
