/*
 * Reads the typed background as a drawing colour and as resource text, both starting from the same
 * trimmed digits. is_android_colour expects the resource text, not the typed one, since it
 * requires the "#" that trimming drops and resource_colour_text puts back.
 */
#include "icons/background_colour.h"

#include <algorithm>

#include "util/ascii.h"
#include "util/utf8.h"

namespace ks {
namespace {

// The text without the blanks around it and its leading "#" characters.
std::string_view colour_digits(std::string_view text) {
  text = utf8::trim(text);
  // A text that is empty or all "#" gives npos here; the min turns it into size(), because substr
  // throws beyond that.
  return text.substr(std::min(text.find_first_not_of('#'), text.size()));
}

}  // namespace

Rgb parse_background_colour(std::string_view text) {
  const std::string_view digits = colour_digits(text);
  std::string doubled;
  if (digits.size() == 3) {
    for (const char c : digits) doubled.append(2, c);
  }
  const auto value = read_hex_u32(doubled.empty() ? digits : std::string_view(doubled));
  if (!value) return Rgb{255, 255, 255};
  // The casts keep eight bits each, so higher digits fall away: "80FF0000" gives 255, 0, 0.
  return Rgb{static_cast<std::uint8_t>(*value >> 16), static_cast<std::uint8_t>(*value >> 8),
             static_cast<std::uint8_t>(*value)};
}

std::string resource_colour_text(std::string_view text) { return "#" + ascii_upper(colour_digits(text)); }

bool is_android_colour(std::string_view resource_text) {
  if (!resource_text.starts_with('#')) return false;
  const std::string_view digits = resource_text.substr(1);
  const bool known_length = digits.size() == 3 || digits.size() == 4 || digits.size() == 6 || digits.size() == 8;
  return known_length && std::ranges::all_of(digits, is_ascii_hex_digit);
}

}  // namespace ks
