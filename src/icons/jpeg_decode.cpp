// JPEG decoding through the TurboJPEG interface of libjpeg-turbo. A warning
// (such as a truncated file) ends the decoding as an error. CMYK and YCCK
// pictures are decoded to CMYK and converted to RGB; an Adobe APP14 marker
// (which Photoshop and every libjpeg-based writer put in such files) means
// the inks are stored inverted.
#include <turbojpeg.h>

#include <memory>
#include <vector>

#include "icons/image_decode.h"

namespace ks {
namespace {

struct HandleCloser {
  void operator()(void* handle) const { tjDestroy(handle); }
};

using Handle = std::unique_ptr<void, HandleCloser>;

// True when a segment before the scan is Adobe's APP14 marker.
bool has_adobe_marker(std::string_view bytes) {
  std::size_t at = 2;  // after the start-of-image marker
  while (at + 4 <= bytes.size()) {
    if (static_cast<unsigned char>(bytes[at]) != 0xFF) return false;
    const auto marker = static_cast<unsigned char>(bytes[at + 1]);
    if (marker == 0xFF) {  // fill byte
      ++at;
      continue;
    }
    if (marker == 0xDA || marker == 0xD9) return false;  // start of scan, end of image
    const std::size_t length =
        static_cast<unsigned char>(bytes[at + 2]) * 256u + static_cast<unsigned char>(bytes[at + 3]);
    if (marker == 0xEE && bytes.substr(at + 4, 5) == "Adobe") return true;
    at += 2 + length;
  }
  return false;
}

// One ink level, 0 for none, as stored: inverted or not.
std::uint8_t ink(std::uint8_t stored, bool inverted) { return inverted ? 255 - stored : stored; }

// (255 − c)(255 − k) / 255 for each colour, rounded.
Rgba cmyk_to_rgba(const unsigned char* cmyk, bool inverted) {
  const int white = 255 - ink(cmyk[3], inverted);
  const auto channel = [&](unsigned char stored) {
    return static_cast<std::uint8_t>(((255 - ink(stored, inverted)) * white + 127) / 255);
  };
  return {channel(cmyk[0]), channel(cmyk[1]), channel(cmyk[2]), 255};
}

std::expected<void, std::string> decompress(void* handle, std::string_view bytes, unsigned char* out,
                                            const RgbaImage& image, int format) {
  if (tjDecompress2(handle, reinterpret_cast<const unsigned char*>(bytes.data()),
                    static_cast<unsigned long>(bytes.size()), out, static_cast<int>(image.width), 0,
                    static_cast<int>(image.height), format, TJFLAG_STOPONWARNING) != 0) {
    return std::unexpected(std::string(tjGetErrorStr2(handle)));
  }
  return {};
}

std::expected<void, std::string> decompress_cmyk(void* handle, std::string_view bytes, RgbaImage& image) {
  std::vector<unsigned char> cmyk(image.pixels.size() * 4);
  if (auto done = decompress(handle, bytes, cmyk.data(), image, TJPF_CMYK); !done) return done;
  const bool inverted = has_adobe_marker(bytes);
  for (std::size_t i = 0; i < image.pixels.size(); ++i) image.pixels[i] = cmyk_to_rgba(&cmyk[i * 4], inverted);
  return {};
}

}  // namespace

std::expected<RgbaImage, std::string> decode_jpeg(std::string_view bytes) {
  const Handle handle(tjInitDecompress());
  if (!handle) return std::unexpected(std::string(tjGetErrorStr2(nullptr)));
  int width = 0, height = 0, subsampling = 0, colourspace = 0;
  if (tjDecompressHeader3(handle.get(), reinterpret_cast<const unsigned char*>(bytes.data()),
                          static_cast<unsigned long>(bytes.size()), &width, &height, &subsampling, &colourspace) != 0) {
    return std::unexpected(std::string(tjGetErrorStr2(handle.get())));
  }
  if (auto fits = check_source_size(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height)); !fits) {
    return std::unexpected(fits.error());
  }
  RgbaImage image(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height));
  const bool inks = colourspace == TJCS_CMYK || colourspace == TJCS_YCCK;
  auto done =
      inks ? decompress_cmyk(handle.get(), bytes, image)
           : decompress(handle.get(), bytes, reinterpret_cast<unsigned char*>(image.pixels.data()), image, TJPF_RGBA);
  if (!done) return std::unexpected(done.error());
  return image;
}

}  // namespace ks
