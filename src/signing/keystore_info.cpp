#include "signing/keystore_info.h"

#include <system_error>

#include "project/project_model.h"
#include "setup/java_locator.h"
#include "util/files.h"
#include "util/digest.h"
#include "util/path_text.h"
#include "util/regex.h"
#include "util/utf8.h"

namespace ks {
namespace {

namespace fs = std::filesystem;

// The variables that carry passwords to keytool; set in the child only.
constexpr const char* kStorePasswordVariable = "KS_KEYTOOL_STOREPASS";
constexpr const char* kKeyPasswordVariable = "KS_KEYTOOL_KEYPASS";

std::string hex_pairs(std::string_view bytes, const char* digits, std::string_view separator) {
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i > 0) out += separator;
    const auto byte = static_cast<unsigned char>(bytes[i]);
    out += digits[byte >> 4];
    out += digits[byte & 0x0F];
  }
  return out;
}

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

std::vector<std::string> private_key_aliases(std::string_view listing) {
  static const auto entry = rx::Regex::fixed(R"((?m)^([^,\n]+),\s.*,\s*PrivateKeyEntry)");
  std::vector<std::string> aliases;
  for (const rx::Match& match : entry.find_all(listing)) {
    aliases.emplace_back(utf8::trim(*match.group(listing, 1)));
  }
  return aliases;
}

void read_certificate_details(KeystoreInfo& info, std::string_view detail) {
  info.owner = first_capture(detail, R"((?m)^Owner:\s*(.*)$)");
  info.validFrom = first_capture(detail, R"((?m)^Valid from:\s*(.*?)\s+until:)");
  info.validUntil = first_capture(detail, R"((?m)until:\s*(.*)$)");
}

void read_fingerprints(KeystoreInfo& info, std::string_view certificate) {
  const std::string md5 = md5_digest(certificate);
  info.md5 = fingerprint_hex(md5);
  info.md5Plain = plain_hex(md5);
  info.sha1 = fingerprint_hex(sha1_digest(certificate));
  info.sha256 = fingerprint_hex(sha256_digest(certificate));
}

}  // namespace

std::expected<PreparedCommand, std::string> keytool_command() {
  auto keytool = find_keytool();
  if (!keytool) return std::unexpected(keytool.error());
  PreparedCommand command = tool_command(display_path(*keytool));
  command.arg("-J-Duser.language=en").arg("-J-Duser.country=US");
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
    return "密钥库密码错误";
  }
  if (text.find("does not exist") != std::string::npos && text.find("Alias") != std::string::npos) {
    return "别名不存在";
  }
  std::string message;
  std::string_view rest = text;
  while (!rest.empty()) {
    const std::size_t end = rest.find('\n');
    const std::string_view line = utf8::trim(rest.substr(0, end));
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    if (line.empty() || line.starts_with("Picked up")) continue;
    if (!message.empty()) message += '\n';
    message += line;
  }
  if (!message.empty()) return message;
  // A failure without a word of output still gets a message the user can act on.
  const std::string code = output.exit_code ? std::to_string(*output.exit_code) : "?";
  return "keytool 执行失败（退出码 " + code + "）";
}

std::string fingerprint_hex(std::string_view bytes) { return hex_pairs(bytes, "0123456789ABCDEF", ":"); }

std::string plain_hex(std::string_view bytes) { return hex_pairs(bytes, "0123456789abcdef", ""); }

std::string first_capture(std::string_view text, std::string_view pattern) {
  return rx::regex_capture(rx::Regex::fixed(pattern), text).value_or("");
}

std::expected<KeystoreInfo, std::string> keystore_info(std::string_view store_file, std::string_view password,
                                                       std::string_view alias) {
  const auto path = path_from_text(store_file);
  if (!path || !is_existing_file(*path)) {
    return std::unexpected("签名文件不存在: " + std::string(store_file));
  }
  const auto listing = run_keytool({"-list"}, store_file, password);
  if (!listing) return std::unexpected(listing.error());
  if (!listing->success) return std::unexpected(keytool_error_text(*listing));

  KeystoreInfo info{.storeFile = std::string(store_file), .aliases = private_key_aliases(listing->stdout_text)};
  info.alias = std::string(utf8::trim(alias));
  if (info.alias.empty()) {
    if (info.aliases.empty()) return std::unexpected(std::string("签名文件中没有私钥条目"));
    info.alias = info.aliases.front();
  }

  const auto exported = run_keytool({"-exportcert", "-alias", info.alias}, store_file, password);
  if (!exported) return std::unexpected(exported.error());
  if (!exported->success || exported->stdout_bytes.empty()) return std::unexpected(keytool_error_text(*exported));
  read_fingerprints(info, exported->stdout_bytes);

  const auto detail = run_keytool({"-list", "-v", "-alias", info.alias}, store_file, password);
  if (!detail) return std::unexpected(detail.error());
  read_certificate_details(info, detail->stdout_text);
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
