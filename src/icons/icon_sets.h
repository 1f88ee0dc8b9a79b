#pragma once
// generate_icons: every platform's icon set of a Flutter project made from
// one source image. Called on a command task; the images are made on up to
// one thread per processor core (icon_plan.h) while the calling thread
// writes the files one after another, in a fixed order; keeps nothing
// between calls. Files are written as it goes and never rolled back: the
// first failure ends the command, the files before it kept.
//
// Messages: "无法读取图片: {error}" (nothing written), "项目中没有所选平台的目录",
// those of icon_files.h and write_file, "ICO 编码失败: {error}",
// "创建目录失败: {error}" and "写入 ico 失败: {error}" for the Windows icon.
// An iOS or macOS line names the asset catalogue's PNG files no longer used
// that it deleted; an adaptive icon description that would not go (which
// fails nothing) is a warning line.
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "icons/icon_options.h"
#include "icons/icon_plan.h"
#include "icons/image.h"
#include "icons/lanczos_resize.h"

namespace ks {

// The sign that begins every reply line asking the person to look, then a
// blank: "⚠️ 原图仅 …".
inline constexpr std::string_view kWarningSign = "\u26A0\uFE0F ";

// What one platform's set did, as its steps complete it: its reply line
// (what it wrote and removed) and the warnings they raise (a file that
// would not go), each given as a line of its own after the platform's,
// beginning with kWarningSign. A platform's line never begins with it, so
// that a reply of warning lines alone is one that handled no platform.
struct PlatformReport {
  std::string line;
  std::vector<std::string> warnings;
};

// What every platform's planner is given; it outlives the plan's run.
struct IconJob {
  std::filesystem::path project;
  PlacedImage source;  // the square source
  Rgb colour;          // the render colour
  IconOptions options;
};

// The reply lines: the size warning when the source is below 1024 px, then
// each platform written, in the order android, ios, macos, windows, web: its
// line, then its warnings.
// When the Android colour resource is to be written, a background colour
// the Android build would not take is refused first
// (kBadBackgroundColourMessage).
std::expected<std::vector<std::string>, std::string> generate_icons(const std::filesystem::path& project,
                                                                    const IconOptions& options);

// The platform planners: each adds its steps to the plan and sets its reply
// line, which its steps complete as they run (with what they deleted or
// could not delete); `report` outlives the plan's run.
void plan_android_icons(const IconJob& job, IconPlan& plan, PlatformReport& report);
void plan_ios_icons(const IconJob& job, IconPlan& plan, PlatformReport& report);
void plan_macos_icons(const IconJob& job, IconPlan& plan, PlatformReport& report);
void plan_windows_icon(const IconJob& job, IconPlan& plan, PlatformReport& report);
void plan_web_icons(const IconJob& job, IconPlan& plan, PlatformReport& report);

// The Android colour resource: the ic_launcher_background element of the first
// values file holding one gets the background's resource colour text, else
// ic_launcher_background.xml is written.
std::expected<void, std::string> write_launcher_background(const std::filesystem::path& project,
                                                           const std::filesystem::path& res,
                                                           std::string_view background);

}  // namespace ks
