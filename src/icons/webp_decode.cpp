// WebP decoding through libwebp; animated files are refused.
#include <webp/decode.h>

#include "icons/image_decode.h"

namespace ks {
namespace {

// The default also takes VP8_STATUS_OK and codes not listed here, so every status yields some
// text.
std::string status_text(VP8StatusCode status) {
  switch (status) {
    case VP8_STATUS_OUT_OF_MEMORY: return "out of memory";
    case VP8_STATUS_INVALID_PARAM: return "invalid parameter";
    case VP8_STATUS_BITSTREAM_ERROR: return "not a valid WebP file (bitstream error)";
    case VP8_STATUS_UNSUPPORTED_FEATURE: return "unsupported WebP feature";
    case VP8_STATUS_SUSPENDED: return "decoding suspended";
    case VP8_STATUS_USER_ABORT: return "decoding aborted";
    case VP8_STATUS_NOT_ENOUGH_DATA: return "unexpected end of file (truncated WebP)";
    default: return "WebP decoding failed";
  }
}

}  // namespace

// The header is read and checked first, so a refused file never costs a pixel buffer.
std::expected<RgbaImage, std::string> decode_webp(std::string_view bytes) {
  auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
  WebPBitstreamFeatures features;
  // features holds usable values only after VP8_STATUS_OK, so this check must precede every use of
  // them.
  if (const auto status = WebPGetFeatures(data, bytes.size(), &features); status != VP8_STATUS_OK) {
    return std::unexpected(status_text(status));
  }
  if (features.has_animation) return std::unexpected(std::string("animated WebP is not supported"));
  // The header's dimensions are checked before the allocation below, which is sized from them.
  if (auto fits =
          check_source_size(static_cast<std::uint32_t>(features.width), static_cast<std::uint32_t>(features.height));
      !fits) {
    return std::unexpected(fits.error());
  }
  RgbaImage image(static_cast<std::uint32_t>(features.width), static_cast<std::uint32_t>(features.height));
  // Bytes per row, four per pixel: a width of 100 gives 400. Widening before the multiplication
  // keeps it out of 32-bit arithmetic.
  const std::size_t stride = static_cast<std::size_t>(image.width) * 4;
  // Decodes straight into the image's own pixels, with the buffer size as the bound. Failure is a
  // null pointer without a status code, hence the fixed text.
  if (!WebPDecodeRGBAInto(data, bytes.size(), reinterpret_cast<std::uint8_t*>(image.pixels.data()),
                          stride * image.height, static_cast<int>(stride))) {
    return std::unexpected(std::string("not a valid WebP file"));
  }
  return image;
}

}  // namespace ks
