#pragma once
// UTF-8 and the Unicode character facts the program relies on. "White space"
// is always Unicode White_Space, never isspace.
#include <cstddef>
#include <string>
#include <string_view>

namespace ks::utf8 {

// The byte-order mark that some editors put at the start of a UTF-8 file.
inline constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// True when `bytes` is well-formed UTF-8 (no overlong forms, no surrogates,
// nothing above U+10FFFF, no truncated sequence).
bool is_valid(std::string_view bytes);

// Decodes bytes as UTF-8, replacing each ill-formed sequence by U+FFFD (the
// maximal-subpart rule, as WHATWG and most decoders do).
std::string decode_lossy(std::string_view bytes);

// Unicode White_Space: U+0009-000D, U+0020, U+0085, U+00A0, U+1680,
// U+2000-200A, U+2028, U+2029, U+202F, U+205F, U+3000.
bool is_white_space(char32_t c);

// Trims Unicode white space (on valid UTF-8 text).
std::string_view trim(std::string_view text);
std::string_view trim_start(std::string_view text);
std::string_view trim_end(std::string_view text);

// Reads the code point at `pos` of valid UTF-8 text and advances `pos`.
char32_t next_code_point(std::string_view text, std::size_t& pos);

// Appends the UTF-8 form of `c`.
void append(std::string& out, char32_t c);

}  // namespace ks::utf8
