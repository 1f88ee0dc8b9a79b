#pragma once
// Writing icon images into a project: PNG files (each written whole through
// try_write_file, so a link or read-only file is handled as write_file does,
// and nothing is written outside `project`) and the clearing of an icon set's
// old PNG files. Any thread.
//
// Messages: "创建目录失败: {error}" when the folder cannot be made,
// "保存失败 {path}: {error}" when the file cannot be encoded or written.
#include <expected>
#include <filesystem>
#include <string>

#include "icons/image.h"

namespace ks {

std::expected<void, std::string> save_png(const RgbaImage& image, const std::filesystem::path& project,
                                          const std::filesystem::path& path);
std::expected<void, std::string> save_rgb_png(const RgbImage& image, const std::filesystem::path& project,
                                              const std::filesystem::path& path);

// Deletes the files directly inside `folder` whose extension is exactly
// "png", when `folder` resolves inside `project`; every error is ignored.
void remove_png_files(const std::filesystem::path& project, const std::filesystem::path& folder);

}  // namespace ks
