// JPEG decoding through the TurboJPEG interface of libjpeg-turbo. A warning
// (such as a truncated file) ends the decoding as an error.
#include <turbojpeg.h>

#include <memory>

#include "icons/image_decode.h"

namespace ks {
namespace {

struct HandleCloser {
  void operator()(void* handle) const { tjDestroy(handle); }
};

}  // namespace

std::expected<RgbaImage, std::string> decode_jpeg(std::string_view bytes) {
  const std::unique_ptr<void, HandleCloser> handle(tjInitDecompress());
  if (!handle) return std::unexpected(std::string(tjGetErrorStr2(nullptr)));
  auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  const auto size = static_cast<unsigned long>(bytes.size());

  int width = 0, height = 0, subsampling = 0, colourspace = 0;
  if (tjDecompressHeader3(handle.get(), data, size, &width, &height, &subsampling, &colourspace) != 0) {
    return std::unexpected(std::string(tjGetErrorStr2(handle.get())));
  }
  if (auto fits = check_source_size(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height)); !fits) {
    return std::unexpected(fits.error());
  }
  RgbaImage image(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height));
  if (tjDecompress2(handle.get(), data, size, reinterpret_cast<unsigned char*>(image.pixels.data()), width, 0, height,
                    TJPF_RGBA, TJFLAG_STOPONWARNING) != 0) {
    return std::unexpected(std::string(tjGetErrorStr2(handle.get())));
  }
  return image;
}

}  // namespace ks
