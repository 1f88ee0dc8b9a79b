#include "signing/keystore_info.h"

#include <algorithm>
#include <deque>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

#include "project/project_model.h"
#include "setup/java_locator.h"
#include "signing/keystore_listing.h"
#include "util/digest.h"
#include "util/files.h"
#include "util/path_text.h"
#include "util/regex.h"
#include "util/text_lines.h"
#include "util/utf8.h"

namespace ks {
namespace {

namespace fs = std::filesystem;

// The variables that carry passwords to keytool; set in the child only.
constexpr const char* kStorePasswordVariable = "KS_KEYTOOL_STOREPASS";
constexpr const char* kKeyPasswordVariable = "KS_KEYTOOL_KEYPASS";

// The two failures said in a few words, without keytool's text.
constexpr std::string_view kWrongPasswordText = "密钥库密码错误";
constexpr std::string_view kUnknownAliasText = "别名不存在";

// keytool with the keystore and its password, then `arguments`.
std::expected<CapturedOutput, std::string> run_keytool(std::initializer_list<std::string_view> arguments,
                                                       std::string_view store_file, std::string_view password) {
  auto command = keytool_command();
  if (!command) return std::unexpected(command.error());
  for (const std::string_view argument : arguments) command->arg(std::string(argument));
  command->arg("-keystore").arg(std::string(store_file));
  add_store_password(*command, password);
  return run_capture(*command);
}

void read_certificate_details(KeystoreInfo& info, std::string_view detail) {
  info.owner = first_capture(detail, R"((?m)^Owner:\s*(.*)$)");
  info.validFrom = first_capture(detail, R"((?m)^Valid from:\s*(.*?)\s+until:)");
  info.validUntil = first_capture(detail, R"((?m)until:\s*(.*)$)");
}

// JKS and JCEKS files begin with their magic numbers; a PKCS12 file with a
// DER sequence.
bool is_pkcs12_file(std::string_view bytes) { return !bytes.empty() && bytes.front() == '\x30'; }

void read_fingerprints(KeystoreInfo& info, std::string_view certificate) {
  const std::string md5 = md5_digest(certificate);
  info.md5 = fingerprint_hex(md5);
  info.md5Plain = hex_text(md5);
  info.sha1 = fingerprint_hex(sha1_digest(certificate));
  info.sha256 = fingerprint_hex(sha256_digest(certificate));
}

// The keystore listed twice at once: "-list -v" for the certificates'
// owners and validity, "-list -rfc" for their bytes (keytool prints no MD5
// fingerprint any more). Two Java start-ups side by side take the time of one.
struct Listings {
  CapturedOutput verbose;
  CapturedOutput rfc;
};

// A failed listing in the user's words, keytool's own text after "详情：";
// a wrong password or alias keeps its short message.
std::string reading_failure_text(const CapturedOutput& output) {
  const std::string detail = keytool_error_text(output);
  if (detail == kWrongPasswordText || detail == kUnknownAliasText) return detail;
  const bool unreadable = detail.find("Unrecognized keystore format") != std::string::npos ||
                          detail.find("Invalid keystore format") != std::string::npos ||
                          detail.find("EOFException") != std::string::npos ||
                          detail.find("DerInputStream") != std::string::npos;
  if (unreadable) {
    return "文件不是可以识别的 JKS / PKCS12 签名文件（可能已损坏、不完整或选错了文件），请选择正确的签名文件。详情：" +
           detail;
  }
  return "keytool 没能读取签名文件，请检查文件和密码后再试。详情：" + detail;
}

std::expected<Listings, std::string> list_keystore(std::string_view store_file, std::string_view password) {
  // The two listings run side by side (each starts a JVM).
  std::optional<std::expected<CapturedOutput, std::string>> rfc_run;
  std::jthread rfc_thread([&] { rfc_run = run_keytool({"-list", "-rfc"}, store_file, password); });
  const auto verbose = run_keytool({"-list", "-v"}, store_file, password);
  rfc_thread.join();
  const auto& rfc = *rfc_run;
  if (!rfc) return std::unexpected(rfc.error());
  // Judged by the plain run first: with -v keytool adds a stack trace to its error.
  if (!rfc->success) return std::unexpected(reading_failure_text(*rfc));
  if (!verbose) return std::unexpected(verbose.error());
  if (!verbose->success) return std::unexpected(reading_failure_text(*verbose));
  return Listings{.verbose = *verbose, .rfc = *rfc};
}

std::expected<KeystoreInfo, std::string> inspect(std::string_view store_file, std::string_view password,
                                                 std::string_view alias) {
  const auto listings = list_keystore(store_file, password);
  if (!listings) return std::unexpected(listings.error());
  const std::vector<ListedEntry> details = listed_entries(listings->verbose.stdout_text);
  const std::vector<ListedEntry> certificates = listed_entries(listings->rfc.stdout_text);
  KeystoreInfo info{
      .storeFile = std::string(store_file), .alias = std::string(alias), .aliases = private_key_aliases(details)};
  if (info.alias.empty()) {
    if (info.aliases.empty()) return std::unexpected(std::string("签名文件中没有私钥条目"));
    info.alias = info.aliases.front();
  }
  const ListedEntry* detail = find_entry(details, info.alias);
  const ListedEntry* certificate = find_entry(certificates, info.alias);
  if (detail == nullptr || certificate == nullptr) return std::unexpected(std::string(kUnknownAliasText));
  const auto der = first_certificate_der(certificate->body);
  if (!der) return std::unexpected("别名没有证书: " + info.alias);
  read_fingerprints(info, *der);
  read_certificate_details(info, detail->body);
  return info;
}

// Inspections that succeeded, keyed by the keystore's bytes, the password
// and the alias: the same bytes opened with the same password give the same
// answer, so the steps that follow one another on one keystore (generation,
// apply, the page's re-read, the build record) start keytool once. Only
// digests are kept, never a password.
class RecentInspections {
 public:
  static std::string key(std::string_view keystore_bytes, std::string_view password, std::string_view alias) {
    std::string material;
    for (const std::string& part : {sha256_digest(keystore_bytes), std::string(password), std::string(alias)}) {
      material += std::to_string(part.size()) + ':' + part;
    }
    return sha256_digest(material);
  }

  std::optional<KeystoreInfo> find(const std::string& key) {
    const std::lock_guard lock(mutex_);
    for (const auto& [known, info] : entries_) {
      if (known == key) return info;
    }
    return std::nullopt;
  }

  void remember(const std::string& key, const KeystoreInfo& info) {
    const std::lock_guard lock(mutex_);
    entries_.emplace_front(key, info);
    if (entries_.size() > kCapacity) entries_.pop_back();
  }

 private:
  static constexpr std::size_t kCapacity = 8;
  std::mutex mutex_;
  std::deque<std::pair<std::string, KeystoreInfo>> entries_;  // the latest first
};

RecentInspections& recent_inspections() {
  static RecentInspections inspections;
  return inspections;
}

}  // namespace

std::expected<PreparedCommand, std::string> keytool_command() {
  auto keytool = find_keytool();
  if (!keytool) return std::unexpected(keytool.error());
  PreparedCommand command = tool_command(display_path(*keytool));
  command.arg("-J-Duser.language=en").arg("-J-Duser.country=US").arg("-J-Duser.timezone=UTC");
  return command;
}

void add_store_password(PreparedCommand& command, std::string_view password) {
  command.arg("-storepass:env").arg(kStorePasswordVariable).set_env(kStorePasswordVariable, std::string(password));
}

void add_key_password(PreparedCommand& command, std::string_view password) {
  command.arg("-keypass:env").arg(kKeyPasswordVariable).set_env(kKeyPasswordVariable, std::string(password));
}

std::string keytool_error_text(const CapturedOutput& output) {
  const std::string text = output.stdout_text + "\n" + output.stderr_text;
  if (text.find("password was incorrect") != std::string::npos ||
      text.find("Keystore was tampered") != std::string::npos) {
    return std::string(kWrongPasswordText);
  }
  if (text.find("does not exist") != std::string::npos && text.find("Alias") != std::string::npos) {
    return std::string(kUnknownAliasText);
  }
  std::string message;
  for (const std::string_view raw_line : split_lines(text)) {
    const std::string_view line = utf8::trim(raw_line);
    // The JVM's notices and keytool's progress lines ("Generating 2,048 bit
    // RSA key pair…", "for: CN=…") say nothing about the failure.
    if (line.empty() || line.starts_with("Picked up") || line.starts_with("Generating ") || line.starts_with("for: ")) {
      continue;
    }
    if (!message.empty()) message += '\n';
    message += line;
  }
  if (!message.empty()) return message;
  // A failure without a word of output still gets a message the user can act on.
  const std::string code = output.exit_code ? std::to_string(*output.exit_code) : "?";
  return "keytool 执行失败（退出码 " + code + "）";
}

std::expected<void, std::string> check_pkcs12_password(std::string_view password) {
  const bool printable_ascii = std::ranges::all_of(password, [](char c) { return c >= 0x20 && c <= 0x7E; });
  if (printable_ascii) return {};
  return std::unexpected(
      std::string("PKCS12 格式的签名文件，密码只能包含英文字母、数字、英文标点和空格（JKS 格式不限）"));
}

std::string fingerprint_hex(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i > 0) out += ':';
    const auto byte = static_cast<unsigned char>(bytes[i]);
    out += kDigits[byte >> 4];
    out += kDigits[byte & 0x0F];
  }
  return out;
}

std::string first_capture(std::string_view text, std::string_view pattern) {
  return rx::regex_capture(rx::Regex::fixed(pattern), text).value_or("");
}

std::expected<KeystoreInfo, std::string> keystore_info(std::string_view store_file, std::string_view password,
                                                       std::string_view alias) {
  const auto path = path_from_text(store_file);
  if (!path || !is_existing_file(*path)) {
    return std::unexpected("签名文件不存在: " + std::string(store_file));
  }
  const std::string chosen(utf8::trim(alias));
  // An unreadable file is left to keytool, which says what is wrong with it.
  const auto bytes = read_file(*path);
  if (!bytes) return inspect(store_file, password, chosen);
  if (is_pkcs12_file(*bytes)) {
    if (auto accepted = check_pkcs12_password(password); !accepted) return std::unexpected(accepted.error());
  }
  const std::string key = RecentInspections::key(*bytes, password, chosen);
  if (auto known = recent_inspections().find(key)) {
    known->storeFile = std::string(store_file);
    return *known;
  }
  auto info = inspect(store_file, password, chosen);
  // Kept only when the file did not change while keytool read it.
  if (info && read_file(*path) == bytes) recent_inspections().remember(key, *info);
  return info;
}

std::expected<std::optional<KeystoreInfo>, std::string> project_keystore_info(const fs::path& project) {
  const auto properties = read_key_properties(project);
  if (!properties) return std::optional<KeystoreInfo>();
  const auto value = [&](const char* key) {
    const auto it = properties->find(key);
    return it == properties->end() ? std::string() : it->second;
  };
  const std::string store_file = display_path(resolve_store_file(project, value("storeFile")));
  auto info = keystore_info(store_file, value("storePassword"), value("keyAlias"));
  if (!info) return std::unexpected(info.error());
  return std::optional<KeystoreInfo>(std::move(*info));
}

}  // namespace ks
