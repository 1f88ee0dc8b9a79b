#pragma once
// Message digests of bytes (OpenSSL libcrypto), as raw digest bytes.
#include <string>
#include <string_view>

namespace ks {

std::string md5_digest(std::string_view bytes);
std::string sha1_digest(std::string_view bytes);
std::string sha256_digest(std::string_view bytes);

}  // namespace ks
