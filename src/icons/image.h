#pragma once
// The pixel records of the icon pipeline: 8-bit RGBA working images (colour
// not premultiplied, rows from the top) and the 8-bit RGB images of the
// flattened iOS icons. Plain values; any thread may own one.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace ks {

struct Rgb {
  std::uint8_t r = 0, g = 0, b = 0;
  bool operator==(const Rgb&) const = default;
};

struct Rgba {
  std::uint8_t r = 0, g = 0, b = 0, a = 0;
  bool operator==(const Rgba&) const = default;
};

template <class Pixel>
struct Image {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<Pixel> pixels;  // width × height, row after row

  Image() = default;
  Image(std::uint32_t w, std::uint32_t h, Pixel fill = {})
      : width(w), height(h), pixels(static_cast<std::size_t>(w) * h, fill) {}

  Pixel& at(std::uint32_t x, std::uint32_t y) { return pixels[static_cast<std::size_t>(y) * width + x]; }
  const Pixel& at(std::uint32_t x, std::uint32_t y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

using RgbaImage = Image<Rgba>;
using RgbImage = Image<Rgb>;

static_assert(sizeof(Rgba) == 4 && sizeof(Rgb) == 3, "pixels are packed bytes, as the codecs read and write them");

}  // namespace ks
