// The Android icon set: launcher icons per density, the round icons the
// project already has, and on request the adaptive icons with their colour
// resource.
#include <array>

#include "icons/background_colour.h"
#include "icons/icon_files.h"
#include "icons/icon_render.h"
#include "icons/icon_sets.h"
#include "icons/lanczos_resize.h"
#include "util/files.h"
#include "util/path_name.h"
#include "util/line_ends.h"
#include "util/path_text.h"
#include "util/relative_path.h"
#include "util/regex.h"
#include "util/utf8.h"

namespace ks {
namespace {

namespace fs = std::filesystem;

struct Density {
  const char* name;
  std::uint32_t launcher;
};

constexpr std::array<Density, 5> kDensities{
    {{"mdpi", 48}, {"hdpi", 72}, {"xhdpi", 96}, {"xxhdpi", 144}, {"xxxhdpi", 192}}};

constexpr float kAdaptiveContentScale = 0.62f;

constexpr std::string_view kAdaptiveIcon =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
    "<adaptive-icon xmlns:android=\"http://schemas.android.com/apk/res/android\">\n"
    "    <background android:drawable=\"@color/ic_launcher_background\"/>\n"
    "    <foreground android:drawable=\"@mipmap/ic_launcher_foreground\"/>\n"
    "</adaptive-icon>\n";

void plan_density(const IconJob& job, IconPlan& plan, const fs::path& folder, Density density) {
  const std::uint32_t size = density.launcher;
  add_png_file(plan, job.project, folder / "ic_launcher.png", [&job, size] { return resize_icon(job.source, size, size); });
  const fs::path round = folder / "ic_launcher_round.png";
  if (fs::is_regular_file(round)) {
    add_png_file(plan, job.project, round, [&job, size] {
      RgbaImage image = resize_icon(job.source, size, size);
      apply_circle_mask(image);
      return image;
    });
  }
  if (!job.options.androidAdaptive) return;
  add_png_file(plan, job.project, folder / "ic_launcher_foreground.png", [&job, size] {
    return render_padded_square(job.source, size * 108 / 48, kAdaptiveContentScale, std::nullopt);
  });
}

std::expected<void, std::string> write_adaptive_xml(const fs::path& project, const fs::path& res,
                                                    std::string_view background) {
  const fs::path folder = res / "mipmap-anydpi-v26";
  auto written = write_text_keeping_line_ends(folder / "ic_launcher.xml", kAdaptiveIcon, {.inside = project});
  if (!written) return written;
  if (fs::is_regular_file(folder / "ic_launcher_round.xml")) {
    written = write_text_keeping_line_ends(folder / "ic_launcher_round.xml", kAdaptiveIcon, {.inside = project});
    if (!written) return written;
  }
  return write_launcher_background(project, res, background);
}

// The adaptive icon descriptions the project has now, in a folder inside it
// (one a link leads out of is not the project's to remove).
std::vector<fs::path> existing_adaptive_xml(const fs::path& project, const fs::path& res) {
  const fs::path folder = res / "mipmap-anydpi-v26";
  if (!check_inside_folder(project, folder)) return {};
  std::vector<fs::path> found;
  for (const std::string_view name : {"ic_launcher.xml", "ic_launcher_round.xml"}) {
    const fs::path file = folder / path_from_name(name);
    std::error_code ec;
    if (fs::exists(fs::symlink_status(file, ec))) found.push_back(file);
  }
  return found;
}

std::expected<void, std::string> remove_adaptive_xml(const fs::path& project, const std::vector<fs::path>& files) {
  for (const fs::path& file : files) {
    remove_file_inside(project, file);
    std::error_code ec;
    if (fs::exists(fs::symlink_status(file, ec))) return std::unexpected("删除失败 " + display_path(file));
  }
  return {};
}

}  // namespace

std::expected<void, std::string> write_launcher_background(const fs::path& project, const fs::path& res,
                                                           std::string_view background) {
  static const rx::Regex element = rx::Regex::fixed(R"re((<color name="ic_launcher_background">)[^<]*(</color>))re");
  const std::string colour = resource_colour_text(background);
  const fs::path values = res / "values";
  std::error_code ec;
  for (fs::directory_iterator it(values, ec), end; !ec && it != end; it.increment(ec)) {
    const auto text = read_file(it->path());
    if (!text || !utf8::is_valid(*text)) continue;
    const auto match = element.find(*text);
    if (!match) continue;
    std::string updated = text->substr(0, match->groups[1]->second) + colour;
    updated += std::string_view(*text).substr(match->groups[2]->first);
    return write_file(it->path(), updated, {.inside = project});
  }
  return write_text_keeping_line_ends(values / "ic_launcher_background.xml",
                    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<resources>\n"
                    "    <color name=\"ic_launcher_background\">" +
                        colour + "</color>\n</resources>\n",
                    {.inside = project});
}

std::string plan_android_icons(const IconJob& job, IconPlan& plan) {
  const fs::path res = job.project / "android" / "app" / "src" / "main" / "res";
  for (const Density& density : kDensities) {
    plan_density(job, plan, res / path_from_name(std::string("mipmap-") + density.name), density);
  }
  if (!job.options.androidAdaptive) {
    std::vector<fs::path> removed = existing_adaptive_xml(job.project, res);
    std::string line = "Android: 已生成 mdpi ~ xxxhdpi 共 5 种尺寸";
    for (std::size_t i = 0; i < removed.size(); ++i) {
      line += (i == 0 ? "；已删除自适应图标 " : "、") + to_slash(job.project, removed[i]);
    }
    plan.add([&job, removed = std::move(removed)](std::vector<MadePart>&) {
      return remove_adaptive_xml(job.project, removed);
    });
    return line;
  }
  plan.add([&job, res](std::vector<MadePart>&) { return write_adaptive_xml(job.project, res, job.options.background); });
  return "Android: 已生成 5 种密度图标 + 自适应图标(API 26+)";
}

}  // namespace ks
