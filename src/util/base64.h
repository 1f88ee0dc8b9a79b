#pragma once
// Base64 of bytes.
#include <string>
#include <string_view>

namespace ks {

// Standard Base64 with padding and no line breaks.
std::string base64_encode(std::string_view bytes);

}  // namespace ks
