#pragma once
// Windows .ico files in memory: the header, one directory entry per image in
// the order given, then the image data. An entry is stored as PNG when the
// image has more than 4,096 pixels or any partly transparent pixel, else as a
// 32-bit BMP with its AND mask. The images are encoded one by one (on any
// thread), then put together.
#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "icons/image.h"

namespace ks {

// An image of the file: its size and its data as the file stores it.
struct IcoImage {
  std::uint32_t width = 0, height = 0;
  std::string data;
};

// An image's data as the file stores it. Errors are the PNG encoder's text
// or "图标尺寸超出 ICO 范围" for an image that is empty or wider or taller
// than 256 pixels.
std::expected<std::string, std::string> encode_ico_image(const RgbaImage& image);

// The file holding the encoded images, in order.
std::string encode_ico(const std::vector<IcoImage>& images);

}  // namespace ks
