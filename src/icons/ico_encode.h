#pragma once
// Windows .ico files in memory: the header, one directory entry per image in
// the order given, then the image data. An entry is stored as PNG when the
// image has more than 4,096 pixels or any partly transparent pixel, else as a
// 32-bit BMP with its AND mask. Any thread. Errors are the PNG encoder's text
// or "图标尺寸超出 ICO 范围" for an image that is empty or wider or taller
// than 256 pixels.
#include <expected>
#include <string>
#include <vector>

#include "icons/image.h"

namespace ks {

std::expected<std::string, std::string> encode_ico(const std::vector<RgbaImage>& images);

}  // namespace ks
