/*
 * Turns one source picture into the icon sets of the chosen platforms. generate checks the
 * request, decodes and squares the source, then has each chosen platform whose folder exists add
 * its steps to one shared plan and fill a report. The Windows and web planners only queue work,
 * which is done when the plan runs. Their steps refer to the job instead of copying it, so the job
 * must outlive the run.
 */
#include "icons/icon_sets.h"

#include <algorithm>
#include <array>
#include <new>

#include "icons/background_colour.h"
#include "icons/ico_encode.h"
#include "icons/icon_files.h"
#include "icons/icon_render.h"
#include "icons/image_decode.h"
#include "icons/lanczos_resize.h"
#include "util/error_text.h"
#include "util/files.h"
#include "util/path_name.h"
#include "util/path_text.h"

namespace ks {
namespace {

namespace fs = std::filesystem;

constexpr std::uint32_t kRecommendedSide = 1024;
// The picture's share of a maskable icon's side; the rest is background colour.
constexpr float kMaskableContentScale = 0.8f;

struct PlatformStep {
  const char* id;
  void (*plan)(const IconJob&, IconPlan&, PlatformReport&);
};

// This order decides how platforms are planned, written and reported, whatever the order in the
// options. Each id is also the name of the platform's folder in the project.
constexpr std::array<PlatformStep, 5> kPlatformSteps{{{"android", plan_android_icons},
                                                      {"ios", plan_ios_icons},
                                                      {"macos", plan_macos_icons},
                                                      {"windows", plan_windows_icon},
                                                      {"web", plan_web_icons}}};

// Exact match; an id listed twice still plans its platform once, because generate walks the table
// and not the options.
bool chosen(const IconOptions& options, std::string_view id) {
  return std::find(options.platforms.begin(), options.platforms.end(), id) != options.platforms.end();
}

// The Android adaptive icons and so the colour resource are written.
bool writes_android_colour(const fs::path& project, const IconOptions& options) {
  // Without an android folder, a colour the resource could not hold does not stop the other
  // platforms.
  return options.androidAdaptive && chosen(options, "android") && fs::is_directory(project / "android");
}

std::string warning_line(std::string_view text) { return std::string(kWarningSign) + std::string(text); }

std::expected<std::vector<std::string>, std::string> generate(const fs::path& project, const IconOptions& options) {
  // Checked on the text as it would be written, and before the source is decoded, so a bad colour
  // is refused early.
  if (writes_android_colour(project, options) && !is_android_colour(resource_colour_text(options.background))) {
    return std::unexpected(std::string(kBadBackgroundColourMessage));
  }
  const auto source = path_from_text(options.source);
  if (!source) return std::unexpected("无法读取图片: " + os_error_text(source.error()));
  auto decoded = decode_image_file(*source);
  if (!decoded) return std::unexpected("无法读取图片: " + decoded.error());
  // Declared before the plan and kept to the end of the function, because queued steps hold
  // references to it.
  const IconJob job{project, make_square(std::move(*decoded)), parse_background_colour(options.background), options};

  std::vector<std::string> lines;
  // The side of the squared canvas, which is the picture's larger side: 1600x900 counts as 1600
  // and gets no warning.
  const std::uint32_t side = job.source.place.width;
  if (side < kRecommendedSide) {
    lines.push_back(warning_line("原图仅 " + std::to_string(side) + "x" + std::to_string(side) +
                                 "，建议使用 1024x1024 以上的图片"));
  }
  IconPlan plan;
  // Reserved whole, so that the reports the steps complete stay in place.
  std::vector<PlatformReport> reports;
  reports.reserve(kPlatformSteps.size());
  for (const PlatformStep& step : kPlatformSteps) {
    // A platform that was chosen but has no folder is passed over without a warning.
    if (!chosen(options, step.id) || !fs::is_directory(project / path_from_name(step.id))) continue;
    step.plan(job, plan, reports.emplace_back());
  }
  // With no platform to handle the reply would be warnings alone: refused, nothing written.
  if (reports.empty()) return std::unexpected(std::string("项目中没有所选平台的目录"));
  // On failure only the message is returned: the reports and the size warning are dropped, while
  // files written by earlier steps remain.
  if (auto done = plan.run(); !done) return std::unexpected(done.error());
  // Read after the run, since a step may still add to its report while it runs.
  for (PlatformReport& report : reports) {
    lines.push_back(std::move(report.line));
    for (const std::string& warning : report.warnings) lines.push_back(warning_line(warning));
  }
  return lines;
}

}  // namespace

std::expected<std::vector<std::string>, std::string> generate_icons(const fs::path& project,
                                                                    const IconOptions& options) {
  try {
    // Also covers memory running out on a worker thread, because run() throws a part's exception
    // again on this thread. Other exceptions pass through to the caller.
    return generate(project, options);
  } catch (const std::bad_alloc&) {
    return std::unexpected(std::string("内存不足，无法生成图标"));
  }
}

void plan_windows_icon(const IconJob& job, IconPlan& plan, PlatformReport& report) {
  // Static, so the queued lambda can still read the sizes after this function has returned.
  static constexpr std::array<std::uint32_t, 7> kSides{16, 24, 32, 48, 64, 128, 256};
  std::vector<IconPlan::Make> images;
  for (const std::uint32_t side : kSides) {
    // The side is copied because the loop variable is gone when the image is made; the job is
    // shared and only read.
    images.push_back([&job, side] { return encode_ico_image(resize_icon(job.source, side, side)); });
  }
  plan.add(std::move(images), [&job](std::vector<MadePart>& parts) -> std::expected<void, std::string> {
    std::vector<IcoImage> entries;
    for (std::size_t i = 0; i < parts.size(); ++i) {
      // One failed size gives up the whole file before anything is written. Parts arrive in the
      // order they were added, so part i belongs to kSides[i].
      if (!parts[i]) return std::unexpected("ICO 编码失败: " + parts[i].error());
      entries.push_back({kSides[i], kSides[i], std::move(*parts[i])});
    }
    auto written = try_write_file(job.project / "windows" / "runner" / "resources" / "app_icon.ico",
                                  encode_ico(entries), {.inside = job.project});
    if (!written) {
      const bool folder = written.error().step == WriteFileFailure::Step::make_folder;
      return std::unexpected((folder ? "创建目录失败: " : "写入 ico 失败: ") + os_error_text(written.error().error));
    }
    return {};
  });
  // Set while planning, before any work is done; generate shows it only when the whole run has
  // succeeded.
  report.line = "Windows: 已生成 app_icon.ico（16 ~ 256 共 7 种尺寸）";
}

void plan_web_icons(const IconJob& job, IconPlan& plan, PlatformReport& report) {
  const fs::path web = job.project / "web";
  add_png_file(plan, job.project, web / "favicon.png", [&job] { return resize_icon(job.source, 32, 32); });
  for (const std::uint32_t size : {192u, 512u}) {
    const std::string name = std::to_string(size) + ".png";
    add_png_file(plan, job.project, web / "icons" / path_from_name("Icon-" + name),
                 [&job, size] { return resize_icon(job.source, size, size); });
    // Drawn on an opaque canvas, unlike the plain icons, which keep their transparency. At 512 the
    // picture is 410 pixels wide with a 51-pixel margin on each side.
    add_png_file(plan, job.project, web / "icons" / path_from_name("Icon-maskable-" + name),
                 [&job, size] { return render_padded_square(job.source, size, kMaskableContentScale, job.colour); });
  }
  report.line = "Web: 已生成 favicon 与 PWA 图标";
}

}  // namespace ks
