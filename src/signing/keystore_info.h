#pragma once
// Keystore inspection through the JDK's keytool: the private-key aliases of a
// keystore and, for one alias, the certificate's owner, validity and
// fingerprints. Nothing is written. An inspection runs keytool twice at once
// (the detailed and the certificate listing, src/signing/keystore_listing.h)
// and blocks the calling thread meanwhile. The last few successful
// inspections are kept by the keystore's bytes, password and alias, so that
// inspecting the same keystore again starts no keytool; calls may run at once.
//
// Passwords reach keytool only through its child's environment
// (-storepass:env / -keypass:env), never as an argument, and no message of
// this unit contains one.
//
// Messages: "签名文件不存在: " + path, "密钥库密码错误", "别名不存在",
// "签名文件中没有私钥条目", "别名没有证书: " + alias, the PKCS12 password
// message of check_pkcs12_password, a file that is no keystore or a cut one
// ("文件不是可以识别的 JKS / PKCS12 签名文件…详情：" + keytool's words), any
// other keytool failure ("keytool 没能读取签名文件…详情：" + keytool's own
// filtered output or "keytool 执行失败（退出码 N）"), and those of
// find_keytool and run_capture.
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "process/process_runner.h"
#include "process/tool_command.h"
#include "util/record.h"

namespace ks {

struct KeystoreInfo {
  std::string storeFile;
  std::string alias;
  std::vector<std::string> aliases;
  std::string md5;
  std::string md5Plain;
  std::string sha1;
  std::string sha256;
  std::string owner;
  std::string validFrom;
  std::string validUntil;
  static constexpr std::string_view record_name = "KeystoreInfo";
  static constexpr auto fields =
      std::tuple{field("storeFile", &KeystoreInfo::storeFile), field("alias", &KeystoreInfo::alias),
                 field("aliases", &KeystoreInfo::aliases),     field("md5", &KeystoreInfo::md5),
                 field("md5Plain", &KeystoreInfo::md5Plain),   field("sha1", &KeystoreInfo::sha1),
                 field("sha256", &KeystoreInfo::sha256),       field("owner", &KeystoreInfo::owner),
                 field("validFrom", &KeystoreInfo::validFrom), field("validUntil", &KeystoreInfo::validUntil)};
};

// keytool opens and makes PKCS12 keystores only with passwords of printable
// ASCII characters (space to "~"); JKS takes any. Refuses any other character
// with a message that says so, before keytool gives its own English one.
std::expected<void, std::string> check_pkcs12_password(std::string_view password);

// keytool found afresh, prepared by tool_command, with "-J-Duser.language=en",
// "-J-Duser.country=US" and "-J-Duser.timezone=UTC" as its first arguments,
// so that it speaks English and gives its dates in UTC (the page shows them
// as local dates).
std::expected<PreparedCommand, std::string> keytool_command();

// Adds "-storepass:env" (or "-keypass:env") naming a variable that holds the
// password in the child's environment only.
void add_store_password(PreparedCommand& command, std::string_view password);
void add_key_password(PreparedCommand& command, std::string_view password);

// The message for a failed keytool run: "密钥库密码错误", "别名不存在", or
// its output lines trimmed without empty, "Picked up" and progress lines
// ("Generating …", "for: …"); when nothing is left, "keytool 执行失败（退出码 N）".
std::string keytool_error_text(const CapturedOutput& output);

// Each byte as two upper-case hex digits joined by ":" (0A:FF:03).
std::string fingerprint_hex(std::string_view bytes);

// Group 1 of the pattern's first match, trimmed; "" when there is none.
std::string first_capture(std::string_view text, std::string_view pattern);

// The keystore's aliases and the certificate of `alias` (trimmed; the first
// private-key entry when blank). The password is passed on unchanged.
std::expected<KeystoreInfo, std::string> keystore_info(std::string_view store_file, std::string_view password,
                                                       std::string_view alias);

// The keystore named by the key.properties file the project's Gradle build
// loads (key_properties_file), inspected with
// its storePassword and keyAlias; nothing when that file cannot be read.
std::expected<std::optional<KeystoreInfo>, std::string> project_keystore_info(const std::filesystem::path& project);

}  // namespace ks
