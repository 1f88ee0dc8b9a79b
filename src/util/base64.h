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

// One of the 64 characters of standard Base64 (padding not counted).
bool is_base64_char(char c);

// The bytes a run of Base64 characters stands for, read from wherever it
// starts: no padding or whole groups needed, and bits that fill no byte are
// dropped. For finding encoded text inside other text; every character of
// `run` must be one is_base64_char accepts.
std::string base64_decode_lenient(std::string_view run);

}  // namespace ks
