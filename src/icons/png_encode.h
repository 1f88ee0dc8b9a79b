#pragma once
// PNG files in memory, 8-bit RGBA or 8-bit RGB, with libpng's default
// settings. Any thread. Errors are libpng's text.
#include <expected>
#include <string>

#include "icons/image.h"

namespace ks {

std::expected<std::string, std::string> encode_png(const RgbaImage& image);
std::expected<std::string, std::string> encode_png(const RgbImage& image);

}  // namespace ks
