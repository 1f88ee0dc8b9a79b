#pragma once
// Creating a new Android signing keystore: one RSA-2048 key pair with a
// self-signed certificate, made by keytool on the calling thread, then
// inspected. An existing file or folder at the output path is never touched.
// keytool writes the keystore in a new folder beside the output that only
// the user may enter; the finished file, narrowed to the user (0600), is then
// moved into place, so it is never readable by others. A failed attempt
// leaves nothing: neither that folder nor the folders made for the output.
//
// Messages: "别名不能为空，且只能使用英文", "密码至少 6 位", the PKCS12
// password message of check_pkcs12_password,
// "文件已存在，为防止覆盖已有签名，请换一个文件名: " + path,
// "创建目录失败: " + error, "生成签名失败：" + what to do + "详情：" + keytool's
// message (keytool_error_text) or the system's (a folder that takes no new
// file: read-only, not the user's, full), and those of
// keytool_command, run_capture and keystore_info.
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <tuple>

#include "signing/keystore_info.h"
#include "util/record.h"

namespace ks {

struct KeystoreRequest {
  std::string output;
  std::string alias;
  std::string password;
  std::uint32_t validityYears = 0;
  std::string storeType;
  std::string cn;
  std::string ou;
  std::string o;
  std::string l;
  std::string st;
  std::string c;
  static constexpr std::string_view record_name = "KeystoreRequest";
  static constexpr bool all_fields_required = true;
  static constexpr auto fields = std::tuple{field("output", &KeystoreRequest::output),
                                            field("alias", &KeystoreRequest::alias),
                                            field("password", &KeystoreRequest::password),
                                            field("validityYears", &KeystoreRequest::validityYears),
                                            field("storeType", &KeystoreRequest::storeType),
                                            field("cn", &KeystoreRequest::cn),
                                            field("ou", &KeystoreRequest::ou),
                                            field("o", &KeystoreRequest::o),
                                            field("l", &KeystoreRequest::l),
                                            field("st", &KeystoreRequest::st),
                                            field("c", &KeystoreRequest::c)};
};

// Trimmed, with a backslash before each of , + " \ < > ; =
std::string escape_dname_value(std::string_view text);

// "CN=…, OU=…, O=…, L=…, ST=…, C=…" without the blank parts.
std::string build_dname(const KeystoreRequest& request, std::string_view common_name);

// "JKS" for the three letters jks in any case, else "PKCS12".
std::string keystore_type(std::string_view store_type);

// 365 days per year, at least one year and at most 100, in decimal.
std::string validity_days(std::uint32_t years);

// Creates the keystore and answers with its inspection.
std::expected<KeystoreInfo, std::string> generate_keystore(const KeystoreRequest& request);

}  // namespace ks
