#pragma once
// Base64 of bytes.
#include <optional>
#include <string>
#include <string_view>

namespace ks {

// Standard Base64 with padding and no line breaks.
std::string base64_encode(std::string_view bytes);

// The bytes of standard Base64 text; white space and line breaks (as in PEM)
// are skipped. Nothing when the text is empty or no whole Base64.
std::optional<std::string> base64_decode(std::string_view text);

}  // namespace ks
