/*
 * Encodes RGBA or RGB pixels as a PNG in memory through libpng's simplified interface, both
 * overloads sharing one function and differing in the pixel format they pass.
 */
#include "icons/png_encode.h"

#include <png.h>

namespace ks {
namespace {

std::expected<std::string, std::string> encode(std::uint32_t width, std::uint32_t height, png_uint_32 format,
                                               const void* pixels) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = width;
  image.height = height;
  image.format = format;
  // The bound of an uncompressed file, so that one pass suffices.
  png_alloc_size_t size = PNG_IMAGE_PNG_SIZE_MAX(image);
  std::string bytes(size, '\0');
  // `size` goes in as the buffer's capacity and comes back as the bytes written, hence the resize
  // below. A row stride of 0 means rows without padding, as Image stores them.
  if (!png_image_write_to_memory(&image, bytes.data(), &size, 0, pixels, 0, nullptr)) {
    return std::unexpected(std::string(image.message));
  }
  bytes.resize(size);
  return bytes;
}

}  // namespace

std::expected<std::string, std::string> encode_png(const RgbaImage& image) {
  return encode(image.width, image.height, PNG_FORMAT_RGBA, image.pixels.data());
}

std::expected<std::string, std::string> encode_png(const RgbImage& image) {
  return encode(image.width, image.height, PNG_FORMAT_RGB, image.pixels.data());
}

}  // namespace ks
