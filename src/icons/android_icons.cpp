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
#include "util/regex.h"
#include "util/relative_path.h"
#include "util/utf8.h"

namespace ks {
namespace {

namespace fs = std::filesystem;

// `launcher` is the side in pixels of the square launcher icon at this density; the adaptive
// foreground's side is derived from it.
struct Density {
  const char* name;
  std::uint32_t launcher;
};

// The sides are 48 times 1, 1.5, 2, 3 and 4. The report lines in plan_android_icons state the
// number of densities as fixed text, so adding or removing one here means changing them too.
constexpr std::array<Density, 5> kDensities{
    {{"mdpi", 48}, {"hdpi", 72}, {"xhdpi", 96}, {"xxhdpi", 144}, {"xxxhdpi", 192}}};

constexpr float kAdaptiveContentScale = 0.62f;

// Both descriptions get this same text. It refers to the colour that write_launcher_background
// puts under res/values and to the foreground PNG that plan_density adds for each density, so
// renaming either resource means changing it here as well.
constexpr std::string_view kAdaptiveIcon =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
    "<adaptive-icon xmlns:android=\"http://schemas.android.com/apk/res/android\">\n"
    "    <background android:drawable=\"@color/ic_launcher_background\"/>\n"
    "    <foreground android:drawable=\"@mipmap/ic_launcher_foreground\"/>\n"
    "</adaptive-icon>\n";

// The lambdas hold `job` by reference, so the job must outlive the plan's work; `size` is copied
// because it is local to this call.
void plan_density(const IconJob& job, IconPlan& plan, const fs::path& folder, Density density) {
  const std::uint32_t size = density.launcher;
  add_png_file(plan, job.project, folder / "ic_launcher.png",
               [&job, size] { return resize_icon(job.source, size, size); });
  const fs::path round = folder / "ic_launcher_round.png";
  // Looked up while planning: a project without a round icon at this density does not gain one.
  if (fs::is_regular_file(round)) {
    add_png_file(plan, job.project, round, [&job, size] {
      RgbaImage image = resize_icon(job.source, size, size);
      apply_circle_mask(image);
      return image;
    });
  }
  if (!job.options.androidAdaptive) return;
  add_png_file(plan, job.project, folder / "ic_launcher_foreground.png", [&job, size] {
    // An adaptive layer is 108 units wide where a launcher icon is 48. Multiplying first keeps the
    // integer result exact: 48 gives 108, 72 gives 162 and 192 gives 432, while 108 / 48 on its
    // own would be cut to 2.
    return render_padded_square(job.source, size * 108 / 48, kAdaptiveContentScale, std::nullopt);
  });
}

void plan_adaptive_xml(const IconJob& job, IconPlan& plan, const fs::path& res) {
  // `res` is copied because the caller's path is a local variable that may be gone when this step
  // runs.
  plan.add([&job, res](std::vector<MadePart>&) -> std::expected<void, std::string> {
    const fs::path folder = res / "mipmap-anydpi-v26";
    for (const std::string_view name : {"ic_launcher.xml", "ic_launcher_round.xml"}) {
      const fs::path file = folder / path_from_name(name);
      // ic_launcher.xml is written in any case, the round one only where it exists when the step
      // runs.
      if (name != "ic_launcher.xml" && !fs::is_regular_file(file)) continue;
      // The first failure ends the step: a description already written stays, and the colour
      // resource is not touched.
      if (auto written = write_file(file, kAdaptiveIcon, {.inside = job.project}); !written) return written;
    }
    return write_launcher_background(job.project, res, job.options.background);
  });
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
    // symlink_status looks at the entry itself, so a link whose target is gone still counts as
    // existing. A lookup that fails counts as absent, because its status is then unknown.
    if (fs::exists(fs::symlink_status(file, ec))) found.push_back(file);
  }
  return found;
}

// Removes the descriptions; those that would not go are a warning: the icons
// are written all the same, but Android 8 and later keep showing an adaptive
// icon while its description is there.
void remove_adaptive_xml(const fs::path& project, const std::vector<fs::path>& files, PlatformReport& report) {
  std::string kept;
  for (const fs::path& file : files) {
    // Success is judged by whether the entry is still there afterwards, so a file that had already
    // disappeared causes no warning.
    remove_file_inside(project, file);
    std::error_code ec;
    if (fs::exists(fs::symlink_status(file, ec))) kept += (kept.empty() ? "" : "、") + to_slash(project, file);
  }
  if (!kept.empty()) {
    report.warnings.push_back("未能删除自适应图标 " + kept + "：Android 8 及以上仍会显示旧图标，请手动删除");
  }
}

}  // namespace

std::expected<void, std::string> write_launcher_background(const fs::path& project, const fs::path& res,
                                                           std::string_view background) {
  static const rx::Regex element = rx::Regex::fixed(R"re((<color name="ic_launcher_background">)[^<]*(</color>))re");
  const std::string value = resource_colour_text(background);
  const fs::path values = res / "values";
  std::error_code ec;
  // A missing values folder sets `ec`, which skips the loop and leads to the new file below. An
  // error while stepping on ends the search in the same way.
  for (fs::directory_iterator it(values, ec), end; !ec && it != end; it.increment(ec)) {
    const auto text = read_file(it->path());
    // Files that cannot be read or are not valid UTF-8 are passed over, not reported.
    if (!text || !utf8::is_valid(*text)) continue;
    const auto match = element.find(*text);
    if (!match) continue;
    // Keeps everything up to the end of the opening tag and from the start of the closing tag. In
    // a text that begins with the element and holds #FFF, the tag ends at 37 and the closing one
    // starts at 41, so just those four characters are replaced.
    std::string updated = text->substr(0, match->groups[1]->second) + value;
    updated += std::string_view(*text).substr(match->groups[2]->first);
    // The first match ends the search, so the colour is changed in one file and the rest of that
    // file stays as it was.
    return write_file(it->path(), updated, {.inside = project});
  }
  return write_file(values / "ic_launcher_background.xml",
                    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<resources>\n"
                    "    <color name=\"ic_launcher_background\">" +
                        value + "</color>\n</resources>\n",
                    {.inside = project});
}

void plan_android_icons(const IconJob& job, IconPlan& plan, PlatformReport& report) {
  const fs::path res = job.project / "android" / "app" / "src" / "main" / "res";
  for (const Density& density : kDensities) {
    plan_density(job, plan, res / path_from_name(std::string("mipmap-") + density.name), density);
  }
  if (!job.options.androidAdaptive) {
    report.line = "Android: 已生成 mdpi ~ xxxhdpi 共 5 种尺寸";
    // The list is taken now, while planning, and the removal runs later as a step of the plan.
    // That step reports success even when a file stays, which becomes a warning in `report`;
    // `report` must therefore outlive the plan's work.
    plan.add([&job, &report, removed = existing_adaptive_xml(job.project, res)](std::vector<MadePart>&) {
      remove_adaptive_xml(job.project, removed, report);
      return std::expected<void, std::string>{};
    });
    return;
  }
  report.line = "Android: 已生成 5 种密度图标 + 自适应图标(API 26+)";
  plan_adaptive_xml(job, plan, res);
}

}  // namespace ks
