#pragma once
// generate_icons: every platform's icon set of a Flutter project made from
// one source image. Runs on the calling thread (a command task); keeps nothing
// between calls. Files are written as it goes and never rolled back.
//
// Messages: "无法读取图片: {error}" (nothing written), "项目中没有所选平台的目录",
// those of save_png (icon_files.h) and write_file, "ICO 编码失败: {error}",
// "创建目录失败: {error}" and "写入 ico 失败: {error}" for the Windows icon.
#include <expected>
#include <filesystem>
#include <string>
#include <vector>

#include "icons/icon_options.h"
#include "icons/image.h"
#include "icons/lanczos_resize.h"

namespace ks {

// What every platform's writer is given.
struct IconJob {
  std::filesystem::path project;
  PlacedImage source;  // the square source
  Rgb colour;        // the render colour
  IconOptions options;
};

// The reply lines: the size warning when the source is below 1024 px, then
// one line per platform written, in the order android, ios, macos, windows, web.
std::expected<std::vector<std::string>, std::string> generate_icons(const std::filesystem::path& project,
                                                                    const IconOptions& options);

// The platform writers; each gives its reply line or the message that ends the command.
using IconSetResult = std::expected<std::string, std::string>;
IconSetResult write_android_icons(const IconJob& job);
IconSetResult write_ios_icons(const IconJob& job);
IconSetResult write_macos_icons(const IconJob& job);
IconSetResult write_windows_icon(const IconJob& job);
IconSetResult write_web_icons(const IconJob& job);

// The Android colour resource: the ic_launcher_background element of the first
// values file holding one gets the colour, else ic_launcher_background.xml is
// written.
std::expected<void, std::string> write_launcher_background(const std::filesystem::path& project,
                                                           const std::filesystem::path& res,
                                                           std::string_view background);

}  // namespace ks
