#pragma once
// Source images read from files: PNG, JPEG and WebP, converted to 8-bit RGBA
// (grey replicated, 16-bit channels reduced, a missing alpha taken as 255).
// Any thread; no shared state.
//
// Errors are without context (the icon commands put "无法读取图片: " in
// front): decode_image_file says in Chinese that the file is no usable image,
// the decoder's own text after "详情："; the decoders themselves give that
// text alone. A picture whose larger side exceeds
// kMaxSourceSide is refused from its header, before its pixels are
// allocated: "图片尺寸过大（{w}x{h}），边长不能超过 8192 像素".
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "icons/image.h"

namespace ks {

// Keeps the square source, the decoded picture and the resampler's
// intermediate rows within a few hundred MiB.
inline constexpr std::uint32_t kMaxSourceSide = 8192;

// Decodes a file, its format chosen by the extension in any letter case
// (png; jpg, jpeg; webp). Other extensions: "不支持的图片格式: .{ext}".
std::expected<RgbaImage, std::string> decode_image_file(const std::filesystem::path& path);

// The decoders behind it, on the file's bytes (each in a file of its own).
std::expected<RgbaImage, std::string> decode_png(std::string_view bytes);
std::expected<RgbaImage, std::string> decode_jpeg(std::string_view bytes);
std::expected<RgbaImage, std::string> decode_webp(std::string_view bytes);

// The refusal of a picture too large to process, or nothing.
std::expected<void, std::string> check_source_size(std::uint64_t width, std::uint64_t height);

}  // namespace ks
