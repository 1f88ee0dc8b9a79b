#include "icons/background_colour.h"

#include <cstdint>
#include <cstdio>
#include <optional>

#include "util/ascii.h"
#include "util/utf8.h"

namespace ks {
namespace {

std::string_view digits_of(std::string_view text) {
  text = utf8::trim(text);
  while (!text.empty() && text.front() == '#') text.remove_prefix(1);
  return text;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::optional<std::uint32_t> read_hex32(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : text) {
    const int digit = hex_value(c);
    if (digit < 0) return std::nullopt;
    value = value * 16 + static_cast<std::uint64_t>(digit);
    if (value > 0xFFFFFFFFull) return std::nullopt;
  }
  return static_cast<std::uint32_t>(value);
}

bool all_hex(std::string_view text) {
  for (const char c : text) {
    if (hex_value(c) < 0) return false;
  }
  return true;
}

std::optional<Rgb> read_background_colour(std::string_view text) {
  std::string digits(digits_of(text));
  if (digits.size() == 3) digits = {digits[0], digits[0], digits[1], digits[1], digits[2], digits[2]};
  const auto value = read_hex32(digits);
  if (!value) return std::nullopt;
  return Rgb{static_cast<std::uint8_t>(*value >> 16), static_cast<std::uint8_t>(*value >> 8),
             static_cast<std::uint8_t>(*value)};
}

}  // namespace

Rgb parse_background_colour(std::string_view text) {
  return read_background_colour(text).value_or(Rgb{255, 255, 255});
}

std::string resource_colour_text(std::string_view text) {
  const std::string_view digits = digits_of(text);
  if ((digits.size() == 3 || digits.size() == 6) && all_hex(digits)) return "#" + ascii_upper(digits);
  const Rgb colour = parse_background_colour(text);
  char out[8];
  std::snprintf(out, sizeof out, "#%02X%02X%02X", colour.r, colour.g, colour.b);
  return out;
}

}  // namespace ks
