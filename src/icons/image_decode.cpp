/*
 * Picks a decoder from the file name's extension alone, reads the whole file into memory and turns
 * a failure into text for the person. The decoders call check_source_size once they know the
 * dimensions, and its refusals are recognised on the way back by their opening words.
 */
#include "icons/image_decode.h"

#include "util/ascii.h"
#include "util/error_text.h"
#include "util/files.h"
#include "util/path_text.h"

namespace ks {
namespace {

// The size refusals below begin with it; every other decoder message is the
// decoder library's own English text.
constexpr std::string_view kSizeRefusal = "图片尺寸";

std::string undecodable_message(std::string_view decoder_text) {
  // A size refusal is already a full Chinese sentence, so it passes unwrapped; rewording one must
  // keep the prefix.
  if (decoder_text.starts_with(kSizeRefusal)) return std::string(decoder_text);
  return "文件不是完整的 PNG / JPG / WebP 图片（可能已损坏、不完整或扩展名不对），请换一张图片。详情：" +
         std::string(decoder_text);
}

}  // namespace

std::expected<void, std::string> check_source_size(std::uint64_t width, std::uint64_t height) {
  if (width == 0 || height == 0) return std::unexpected(std::string(kSizeRefusal) + "为零");
  // The limit is inclusive for each side: 8192x8192 passes, 8193x1 is refused.
  if (width <= kMaxSourceSide && height <= kMaxSourceSide) return {};
  return std::unexpected(std::string(kSizeRefusal) + "过大（" + std::to_string(width) + "x" + std::to_string(height) +
                         "），边长不能超过 " + std::to_string(kMaxSourceSide) + " 像素");
}

std::expected<RgbaImage, std::string> decode_image_file(const std::filesystem::path& path) {
  const std::string extension = ascii_lower(display_path(path.extension()));
  using Decoder = std::expected<RgbaImage, std::string> (*)(std::string_view);
  Decoder decode = nullptr;
  if (extension == ".png") decode = decode_png;
  if (extension == ".jpg" || extension == ".jpeg") decode = decode_jpeg;
  if (extension == ".webp") decode = decode_webp;
  // Decided before the file is read, so a missing "a.gif" is reported as an unsupported format.
  if (decode == nullptr) return std::unexpected("不支持的图片格式: " + (extension.empty() ? "(无扩展名)" : extension));

  auto bytes = read_file(path);
  if (!bytes) return std::unexpected(os_error_text(bytes.error()));
  auto image = decode(*bytes);
  if (!image) return std::unexpected(undecodable_message(image.error()));
  return image;
}

}  // namespace ks
