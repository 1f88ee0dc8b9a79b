/*
 * Encodes icon images one at a time and joins the results into one ICO file. encode_ico_image
 * checks the size and picks PNG or bitmap form; encode_ico then needs just the sizes and the
 * finished data, since the offsets follow from the data lengths. Numbers go out low byte first
 * through put16 and put32, whatever the machine's byte order.
 */
#include "icons/ico_encode.h"

#include <algorithm>
#include <cstdint>

#include "icons/png_encode.h"

namespace ks {
namespace {

constexpr std::size_t kHeaderSize = 6;
constexpr std::size_t kEntrySize = 16;
constexpr std::size_t kBitmapHeaderSize = 40;

void put16(std::string& out, std::uint16_t v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>(v >> 8);
}

void put32(std::string& out, std::uint32_t v) {
  put16(out, static_cast<std::uint16_t>(v & 0xFFFF));
  put16(out, static_cast<std::uint16_t>(v >> 16));
}

bool stored_as_png(const RgbaImage& image) {
  // Widened before multiplying. A 64x64 image has exactly 4096 pixels, so it stays a bitmap unless
  // a pixel is partly transparent; 128x128 is always PNG.
  if (static_cast<std::size_t>(image.width) * image.height > 4096) return true;
  return std::any_of(image.pixels.begin(), image.pixels.end(), [](Rgba p) { return p.a != 0 && p.a != 255; });
}

// BITMAPINFOHEADER (height doubled for the mask), BGRA rows bottom-up, then
// the 1-bit AND mask (set where the pixel is fully transparent), rows padded
// to 4 bytes, bottom-up.
std::string bitmap_entry(const RgbaImage& image) {
  // One bit per pixel, rounded up to whole 32-bit words: 48 pixels need 6 bytes, but (48 + 31) /
  // 32 * 4 gives 8.
  const std::uint32_t mask_stride = (image.width + 31) / 32 * 4;
  const std::uint32_t colour_bytes = image.width * image.height * 4;
  const std::uint32_t mask_bytes = mask_stride * image.height;
  std::string out;
  out.reserve(kBitmapHeaderSize + colour_bytes + mask_bytes);
  put32(out, kBitmapHeaderSize);
  put32(out, image.width);
  put32(out, image.height * 2);
  put16(out, 1);   // planes
  put16(out, 32);  // bits per pixel
  put32(out, 0);   // BI_RGB
  put32(out, colour_bytes + mask_bytes);
  for (int i = 0; i < 4; ++i) put32(out, 0);  // resolution and palette
  // The test comes before the decrement, so the unsigned y runs from height - 1 down to 0 and the
  // loop ends without using a wrapped value.
  for (std::uint32_t y = image.height; y-- > 0;) {
    for (std::uint32_t x = 0; x < image.width; ++x) {
      const Rgba p = image.at(x, y);
      out += static_cast<char>(p.b);
      out += static_cast<char>(p.g);
      out += static_cast<char>(p.r);
      out += static_cast<char>(p.a);
    }
  }
  for (std::uint32_t y = image.height; y-- > 0;) {
    std::string row(mask_stride, '\0');
    for (std::uint32_t x = 0; x < image.width; ++x) {
      // The leftmost pixel is the highest bit of its byte: x = 10 sets 0x20 in byte 1.
      if (image.at(x, y).a == 0) row[x / 8] = static_cast<char>(row[x / 8] | (0x80 >> (x % 8)));
    }
    out += row;
  }
  return out;
}

}  // namespace

std::expected<std::string, std::string> encode_ico_image(const RgbaImage& image) {
  if (image.width == 0 || image.height == 0 || image.width > 256 || image.height > 256) {
    return std::unexpected(std::string("图标尺寸超出 ICO 范围"));
  }
  if (stored_as_png(image)) return encode_png(image);
  return bitmap_entry(image);
}

std::string encode_ico(const std::vector<IcoImage>& images) {
  std::string out;
  put16(out, 0);  // reserved
  put16(out, 1);  // icon
  put16(out, static_cast<std::uint16_t>(images.size()));
  // Image data starts after the whole directory: with seven images at 6 + 7 * 16 = 118.
  auto offset = static_cast<std::uint32_t>(kHeaderSize + kEntrySize * images.size());
  for (const IcoImage& image : images) {
    out += static_cast<char>(image.width & 0xFF);  // 256 is written as 0
    out += static_cast<char>(image.height & 0xFF);
    out += '\0';  // no palette
    out += '\0';  // reserved
    put16(out, 1);
    put16(out, 32);
    put32(out, static_cast<std::uint32_t>(image.data.size()));
    put32(out, offset);
    offset += static_cast<std::uint32_t>(image.data.size());
  }
  // Must follow the order of the entries, because each offset is the sum of the data lengths
  // before it.
  for (const IcoImage& image : images) out += image.data;
  return out;
}

}  // namespace ks
