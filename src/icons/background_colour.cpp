#include "icons/background_colour.h"

#include <cstdio>

#include "util/ascii.h"
#include "util/utf8.h"

namespace ks {

std::optional<Rgb> read_background_colour(std::string_view text) {
  text = utf8::trim(text);
  if (!text.starts_with('#')) return std::nullopt;
  const std::string_view digits = text.substr(1);
  if (digits.size() != 3 && digits.size() != 6) return std::nullopt;
  const std::size_t width = digits.size() / 3;
  std::uint8_t channels[3];
  for (std::size_t i = 0; i < 3; ++i) {
    const int high = ascii_hex_value(digits[i * width]);
    const int low = ascii_hex_value(digits[i * width + width - 1]);
    if (high < 0 || low < 0) return std::nullopt;
    channels[i] = static_cast<std::uint8_t>(high * 16 + low);
  }
  return Rgb{channels[0], channels[1], channels[2]};
}

std::string resource_colour_text(Rgb colour) {
  char out[8];
  std::snprintf(out, sizeof out, "#%02X%02X%02X", colour.r, colour.g, colour.b);
  return out;
}

}  // namespace ks
