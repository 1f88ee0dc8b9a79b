#include "remote/upload_selection.h"

#include <algorithm>
#include <map>
#include <optional>
#include <initializer_list>
#include <set>
#include <span>
#include <string_view>

#include "project/pub_manifest.h"
#include "signing/signing_files.h"
#include "util/ascii.h"
#include "util/files.h"
#include "util/path_name.h"
#include "util/path_text.h"
#include "util/regex.h"

namespace ks {
namespace {

namespace fs = std::filesystem;

// Build outputs, tool caches and version-control data, left out at every
// depth by their bare names (one pattern each, however many there are) but
// in a package's sources, where those names are Dart source folders.
constexpr std::string_view kCacheFolders[] = {"build", ".dart_tool", ".git",      "Pods",     ".gradle",
                                              ".idea", "dist",       ".symlinks", "ephemeral"};
// Left out in a package's sources as well.
constexpr std::string_view kVersionControlFolder = ".git";

constexpr std::string_view kOtherPlatformFolders[] = {"android", "windows", "linux", "web"};
constexpr std::string_view kToolFolders[] = {".vscode", "fastlane"};
constexpr std::string_view kAppleFolders[] = {"ios", "macos"};

constexpr std::string_view kKeyExtensions[] = {".jks", ".keystore", ".p12", ".pfx", ".pem",
                                               ".p8",  ".key",      ".bks", ".ppk"};
// Key forms that stay key material under a further extension (AuthKey.p8.txt).
constexpr std::string_view kKeyInnerExtensions[] = {".jks.", ".keystore.", ".p12.", ".pfx.", ".p8.", ".bks.", ".ppk."};
constexpr std::string_view kSshKeyNames[] = {"id_rsa", "id_ed25519", "id_ecdsa", "id_dsa"};
constexpr std::string_view kCredentialFiles[] = {".netrc", "_netrc", ".git-credentials", ".npmrc", ".pypirc"};
constexpr std::string_view kBackupSuffixes[] = {".bak", "~", ".orig"};

// Key material is recognised by content up to this size; key files are far smaller.
constexpr std::size_t kContentCheckLimit = 1 << 20;

constexpr std::string_view kOtherPlatformReason = "其他平台的目录，iOS 打包用不到";
constexpr std::string_view kToolFolderReason = "编辑器或发布工具的配置，可能含密钥";
constexpr std::string_view kKeyReason = "密钥或证书";
constexpr std::string_view kCredentialReason = "凭据文件";
constexpr std::string_view kPropertiesReason = "属性文件，可能含签名密码";
constexpr std::string_view kEnvReason = "环境变量文件，可能含密钥";
constexpr std::string_view kSigningReason = "Gradle 签名读取的文件，含签名密码";

bool one_of(std::string_view name, std::span<const std::string_view> names) {
  return std::ranges::find(names, name) != names.end();
}

bool ends_with_one_of(std::string_view name, std::span<const std::string_view> endings) {
  return std::ranges::any_of(endings, [&](std::string_view end) { return name.ends_with(end); });
}

// The name without its backup suffixes ("key.properties.bak~" gives "key.properties").
std::string_view without_backup_suffixes(std::string_view name) {
  for (bool stripped = true; stripped;) {
    stripped = false;
    for (const std::string_view suffix : kBackupSuffixes) {
      if (name.size() > suffix.size() && name.ends_with(suffix)) {
        name.remove_suffix(suffix.size());
        stripped = true;
      }
    }
  }
  return name;
}

bool pkcs12_der(std::string_view bytes) {
  // A DER SEQUENCE holding INTEGER 3 (the version), then the ContentInfo of
  // the keys: a SEQUENCE whose type is a PKCS#7 content type.
  std::size_t at = 0;
  const auto next_is = [&](std::initializer_list<unsigned char> expected) {
    for (const unsigned char byte : expected) {
      if (at >= bytes.size() || static_cast<unsigned char>(bytes[at]) != byte) return false;
      ++at;
    }
    return true;
  };
  const auto skip_length = [&] {
    if (at >= bytes.size()) return false;
    const auto first = static_cast<unsigned char>(bytes[at++]);
    if (first > 0x80) at += first & 0x7F;  // long form; 0x80 is the indefinite length
    return (first & 0x7F) <= 4 && at <= bytes.size();
  };
  return next_is({0x30}) && skip_length() && next_is({0x02, 0x01, 0x03, 0x30}) && skip_length() &&
         next_is({0x06, 0x09, 0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x07});
}

bool holds_key_material(const fs::path& file) {
  // A PEM private key as written, or inside a JSON string with its line
  // ends escaped (a Google service-account file, an App Store Connect key).
  static const auto pem_private_key = rx::Regex::fixed(
      R"(-----BEGIN [A-Z0-9 ]*PRIVATE KEY-----(?:\\r)?(?:\r?\n|\\n)(?:Proc-Type:|[A-Za-z0-9+/=]{16}))");
  const auto bytes = read_file(file, kContentCheckLimit);
  if (!bytes) return false;
  const std::string_view start = std::string_view(*bytes).substr(0, 4);
  return start == "\xFE\xED\xFE\xED" /* JKS */ || start == "\xCE\xCE\xCE\xCE" /* JCEKS */ || pkcs12_der(*bytes) ||
         bytes->starts_with("PuTTY-User-Key-File-") || pem_private_key.matches(*bytes);
}

// The entry, joined to the folder of its pubspec and made plain ("a/./b/../c/"
// gives "a/c/"); nothing when it leaves the project.
std::optional<std::string> project_entry(std::string_view folder, std::string_view entry) {
  if (entry.starts_with('/') || entry.find(':') != std::string_view::npos) return std::nullopt;
  const std::string joined = std::string(folder) + std::string(entry);
  std::vector<std::string_view> parts;
  for (std::size_t start = 0; start <= joined.size();) {
    const std::size_t end = std::min(joined.find('/', start), joined.size());
    const std::string_view part = std::string_view(joined).substr(start, end - start);
    if (part == "..") {
      if (parts.empty()) return std::nullopt;
      parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    start = end + 1;
  }
  std::string plain;
  for (const std::string_view part : parts) plain += std::string(part) + "/";
  if (!joined.ends_with('/') && !plain.empty()) plain.pop_back();
  return plain;
}

// A resolution variant's folder: "2.0x", "3x".
bool resolution_folder(std::string_view name) {
  static const auto variant = rx::Regex::fixed(R"(^[0-9]+(\.[0-9]+)?x$)");
  return variant.matches(name);
}

class UploadWalk {
 public:
  explicit UploadWalk(fs::path project) : project_(std::move(project)) {
    for (const SigningFile& file : signing_files_loaded(project_)) {
      const std::u8string rel = file.path.lexically_relative(project_).generic_u8string();
      signing_files_[ascii_lower(std::string(rel.begin(), rel.end()))] =
          file.kind == SigningFileKind::keystore ? kKeyReason : kSigningReason;
    }
  }

  // The caches' patterns first (a bare name, or each place of a name that
  // something uploaded lies under: a bundled file, a package's sources),
  // then those of the walk.
  UploadSelection run() {
    walk(project_, "", std::nullopt);
    UploadSelection selection{.named = std::move(named_), .too_deep_pubspecs = std::move(too_deep_pubspecs_)};
    for (const std::string_view name : kCacheFolders) {
      if (!cache_names_uploaded_somewhere_.contains(std::string(name))) {
        selection.exclusions.emplace_back(name);
      } else {
        for (const std::string& place : cache_places_[std::string(name)]) {
          selection.exclusions.push_back(anchored_literal(place));
        }
      }
    }
    std::ranges::move(patterns_, std::back_inserter(selection.exclusions));
    return selection;
  }

 private:
  // `rel` is the folder's path in the project ("" or ending in "/");
  // `pruned` the reason of a left-out folder walked only for the bundled
  // files in it ("" for a cache).
  void walk(const fs::path& folder, const std::string& rel, std::optional<std::string_view> pruned) {
    if (!pruned) read_bundled_paths(folder, rel);
    for (const auto& [name, path] : sorted_entries(folder)) {
      const std::string child = rel + name;
      std::error_code error;
      const fs::file_status status = fs::symlink_status(path, error);
      if (fs::is_directory(status)) {
        visit_folder(path, child, name, pruned);
      } else if (!is_bundled(child)) {
        if (const auto reason = pruned ? pruned : file_reason(child, name, path, status)) {
          exclude(child, *reason, false);
        }
      }
    }
  }

  void visit_folder(const fs::path& path, const std::string& rel, const std::string& name,
                    std::optional<std::string_view> pruned) {
    const std::string inside = rel + "/";
    const bool holds = holds_bundled(inside);
    if (one_of(name, kCacheFolders)) {
      const bool sources = in_package_sources(rel, name);
      if (!holds && !sources) {
        cache_places_[name].push_back(rel);
        return;
      }
      cache_names_uploaded_somewhere_.insert(name);
      if (!sources) return walk(path, inside, std::optional<std::string_view>(""));
    }
    if (!pruned) pruned = folder_reason(rel, name);
    if (pruned && !holds) return exclude(rel, *pruned, true);
    walk(path, inside, pruned);
  }

  // Whether the folder named like a cache lies in the `lib` folder of a Dart
  // package (a folder holding a pubspec.yaml), where it holds sources.
  bool in_package_sources(std::string_view rel, std::string_view name) const {
    if (name == kVersionControlFolder) return false;
    for (std::size_t at = rel.find("lib/"); at != std::string_view::npos; at = rel.find("lib/", at + 1)) {
      if (at > 0 && rel[at - 1] != '/') continue;
      const auto package = path_from_text(rel.substr(0, at));
      std::error_code error;
      if (package && fs::is_regular_file(project_ / *package / path_from_name("pubspec.yaml"), error)) return true;
    }
    return false;
  }

  std::optional<std::string_view> folder_reason(std::string_view rel, std::string_view name) const {
    const std::string lower = ascii_lower(without_backup_suffixes(name));
    if (rel == name && one_of(lower, kOtherPlatformFolders)) return kOtherPlatformReason;
    if (one_of(lower, kToolFolders)) return kToolFolderReason;
    return std::nullopt;
  }

  // Why a file (or a link, or another entry that is not a folder) is left
  // out; nothing when it is uploaded.
  std::optional<std::string_view> file_reason(std::string_view rel, std::string_view name, const fs::path& path,
                                              const fs::file_status& status) const {
    if (const auto reason = folder_reason(rel, name)) return reason;  // a link named as such a folder
    const std::string lower = ascii_lower(without_backup_suffixes(name));
    const std::string lower_rel = ascii_lower(rel);
    const std::size_t top_end = lower_rel.find('/');
    const bool apple = top_end != std::string::npos && one_of(lower_rel.substr(0, top_end), kAppleFolders);
    if (ends_with_one_of(lower, kKeyExtensions) || one_of(lower, kSshKeyNames) ||
        std::ranges::any_of(kKeyInnerExtensions,
                            [&](std::string_view inner) { return lower.find(inner) != std::string::npos; })) {
      return kKeyReason;
    }
    if (one_of(lower, kCredentialFiles)) return kCredentialReason;
    if (const auto signing = signing_files_.find(std::string(without_backup_suffixes(lower_rel)));
        signing != signing_files_.end()) {
      return signing->second;
    }
    if (lower == "key.properties" || (lower.ends_with(".properties") && !apple)) return kPropertiesReason;
    if (lower.starts_with(".env") || lower.ends_with(".env")) return kEnvReason;
    if (fs::is_regular_file(status) && holds_key_material(path)) return kKeyReason;
    return std::nullopt;
  }

  void read_bundled_paths(const fs::path& folder, const std::string& rel) {
    const auto pubspec = read_file(folder / path_from_name("pubspec.yaml"), kContentCheckLimit);
    if (!pubspec) return;
    const Pubspec read = parse_pubspec(*pubspec);
    if (read.tooDeep) too_deep_pubspecs_.push_back(rel + "pubspec.yaml");
    for (const std::string& entry : read.bundled) {
      auto plain = project_entry(rel, entry);
      if (!plain) continue;
      // A folder named without its closing "/" is a folder entry as well.
      const auto path = path_from_text(*plain);
      if (!plain->ends_with('/') && path && is_existing_folder(project_ / *path)) *plain += '/';
      bundled_.push_back(ascii_lower(*plain));
    }
  }

  // Whether the file is bundled, as Flutter bundles entries: named by a file
  // entry, directly inside a folder entry (not in its subfolders), or a
  // resolution variant ("assets/2.0x/logo.png") of a file bundled so.
  bool is_bundled(std::string_view rel) const {
    if (listed(rel)) return true;
    const auto main = variant_main(rel);
    if (!main) return false;
    // A folder entry bundles the variants of the files it holds.
    const auto path = path_from_text(*main);
    return std::ranges::find(bundled_, ascii_lower(*main)) != bundled_.end() ||
           (listed(*main) && path && is_existing_file(project_ / *path));
  }

  // Named by a file entry, or directly inside a folder entry.
  bool listed(std::string_view rel) const {
    const std::string lower = ascii_lower(rel);
    return std::ranges::any_of(bundled_, [&](const std::string& entry) {
      if (!entry.ends_with('/')) return lower == entry;
      return lower.size() > entry.size() && lower.starts_with(entry) &&
             lower.find('/', entry.size()) == std::string::npos;
    });
  }

  // The main file of a resolution variant ("a/logo.png" of "a/2.0x/logo.png").
  static std::optional<std::string> variant_main(std::string_view rel) {
    const std::size_t name_at = rel.rfind('/') + 1;  // 0 without one
    if (name_at < 2) return std::nullopt;
    const std::size_t variant_at = rel.rfind('/', name_at - 2) + 1;
    if (!resolution_folder(rel.substr(variant_at, name_at - 1 - variant_at))) return std::nullopt;
    return std::string(rel.substr(0, variant_at)) + std::string(rel.substr(name_at));
  }

  // Whether a bundled file lies inside the folder (ending in "/"): an entry
  // lies below it, or it is a resolution folder beside bundled files.
  bool holds_bundled(std::string_view rel) const {
    const std::string lower = ascii_lower(rel);
    const std::size_t variant_at = lower.rfind('/', lower.size() - 2) + 1;  // 0 at the top
    const bool variant_folder =
        resolution_folder(std::string_view(lower).substr(variant_at, lower.size() - 1 - variant_at));
    const std::string_view parent = std::string_view(lower).substr(0, variant_at);
    return std::ranges::any_of(bundled_, [&](const std::string& entry) {
      return entry.starts_with(lower) ||
             (variant_folder &&
              (entry == parent || (entry.starts_with(parent) && entry.find('/', parent.size()) == std::string::npos)));
    });
  }

  // The folder's entries by name, in name order; nothing when it cannot be listed.
  static std::vector<std::pair<std::string, fs::path>> sorted_entries(const fs::path& folder) {
    std::vector<std::pair<std::string, fs::path>> entries;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
      entries.emplace_back(display_path(it->path().filename()), it->path());
    }
    std::ranges::sort(entries);
    return entries;
  }

  // A pattern that matches exactly this path at the project's top: its
  // wildcard characters in brackets, a backslash escaped there.
  static std::string anchored_literal(std::string_view rel) {
    std::string pattern = "^";
    for (const char c : rel) {
      if (c == '\\') {
        pattern += "[\\\\]";
      } else if (c == '*' || c == '?' || c == '[') {
        pattern += {'[', c, ']'};
      } else {
        pattern += c;
      }
    }
    return pattern;
  }

  void exclude(const std::string& rel, std::string_view reason, bool folder) {
    patterns_.push_back(anchored_literal(rel));
    if (!reason.empty()) named_.push_back({folder ? rel + "/" : rel, std::string(reason)});
  }

  fs::path project_;
  std::map<std::string, std::string_view> signing_files_;  // relative, in lower case: why it is left out
  std::vector<std::string> bundled_;
  std::map<std::string, std::vector<std::string>> cache_places_;
  // Names whose bare pattern would leave out something uploaded (a bundled
  // file, a package's sources): left out by each place instead.
  std::set<std::string> cache_names_uploaded_somewhere_;
  std::vector<std::string> patterns_;
  std::vector<LeftOutFile> named_;
  std::vector<std::string> too_deep_pubspecs_;
};

}  // namespace

UploadSelection select_upload(const fs::path& project) { return UploadWalk(project).run(); }

}  // namespace ks
