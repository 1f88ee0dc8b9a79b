// The iOS and macOS asset-catalogue icon sets: the PNG files (iOS flattened
// onto the background colour, macOS with transparency) and Contents.json.
#include <array>
#include <cstdio>
#include <memory>

#include "icons/icon_files.h"
#include "icons/icon_render.h"
#include "icons/icon_sets.h"
#include "icons/lanczos_resize.h"
#include "util/files.h"
#include "util/json.h"
#include "util/path_name.h"
#include "util/line_ends.h"
#include "util/relative_path.h"

namespace ks {
namespace {

namespace fs = std::filesystem;

// `size` is in points and is a float because one iPad icon measures 83.5; the side in pixels is
// size times scale.
struct IosIcon {
  const char* idiom;
  float size;
  int scale;
};

// Four iPad rows (20 at 2x, 29 at 1x and 2x, 40 at 2x) give the same file name as an iPhone row.
// The 19 entries thus name 15 files, and rows that share a file also share its pixel size.
constexpr std::array<IosIcon, 19> kIosIcons{{
    {"iphone", 20, 2},
    {"iphone", 20, 3},
    {"iphone", 29, 1},
    {"iphone", 29, 2},
    {"iphone", 29, 3},
    {"iphone", 40, 2},
    {"iphone", 40, 3},
    {"iphone", 60, 2},
    {"iphone", 60, 3},
    {"ipad", 20, 1},
    {"ipad", 20, 2},
    {"ipad", 29, 1},
    {"ipad", 29, 2},
    {"ipad", 40, 1},
    {"ipad", 40, 2},
    {"ipad", 76, 1},
    {"ipad", 76, 2},
    {"ipad", 83.5f, 2},
    {"ios-marketing", 1024, 1},
}};

struct MacIcon {
  std::uint32_t size;
  std::uint32_t scale;
};

// Size times scale gives 16, 32, 32, 64, 128, 256, 256, 512, 512 and 1024: ten entries over seven
// pixel sizes, the seven that the macOS report line states as fixed text.
constexpr std::array<MacIcon, 10> kMacIcons{
    {{16, 1}, {16, 2}, {32, 1}, {32, 2}, {128, 1}, {128, 2}, {256, 1}, {256, 2}, {512, 1}, {512, 2}}};

// 20 for a whole number, 83.5 otherwise.
std::string size_text(float size) {
  char text[32];
  // %g drops trailing zeros, and its six significant digits are enough for the largest size, 1024.
  std::snprintf(text, sizeof text, "%g", static_cast<double>(size));
  return text;
}

// Keys in ascending order, as the asset catalogue writes them.
Json image_entry(const std::string& file, const char* idiom, const std::string& scale, const std::string& size) {
  Json entry = Json::object();
  entry["filename"] = file;
  entry["idiom"] = idiom;
  entry["scale"] = scale;
  entry["size"] = size;
  return entry;
}

// Text that cannot be produced from the JSON is returned as an error before the file is touched.
std::expected<void, std::string> write_contents(const fs::path& project, const fs::path& set, Json images) {
  Json contents = Json::object();
  contents["images"] = std::move(images);
  contents["info"] = Json{{"author", "xcode"}, {"version", 1}};
  auto text = to_pretty_json(contents);
  if (!text) return std::unexpected(text.error());
  return write_text_keeping_line_ends(set / "Contents.json", *text, {.inside = project});
}

// A catalogue's icon set: its old PNG files removed (one that cannot be is
// kept, not made anew), the new ones that `add_icons` adds to the plan and
// lists, then Contents.json. Gives the number of icons listed.
template <class AddIcons>
std::size_t plan_icon_set(const IconJob& job, IconPlan& plan, const fs::path& set, AddIcons add_icons) {
  // Shared because the last step needs the array after this function has returned; that step holds
  // its own copy of the pointer.
  const auto images = std::make_shared<Json>(Json::array());
  // Added before the new icons: run after them, it would delete the files just made.
  plan.add([&job, set](std::vector<MadePart>&) {
    remove_png_files(job.project, set);
    return std::expected<void, std::string>{};
  });
  // Must fill the array during this call, not from within a plan step, since the size is read for
  // the return value before the plan's work is needed.
  add_icons(*images);
  plan.add([&job, set, images](std::vector<MadePart>&) { return write_contents(job.project, set, *images); });
  return images->size();
}

}  // namespace

void plan_ios_icons(const IconJob& job, IconPlan& plan, PlatformReport& report) {
  const fs::path set = job.project / "ios" / "Runner" / "Assets.xcassets" / "AppIcon.appiconset";
  const std::size_t count = plan_icon_set(job, plan, set, [&](Json& images) {
    for (const IosIcon& icon : kIosIcons) {
      const std::string size = size_text(icon.size);
      const std::string file = "Icon-App-" + size + "x" + size + "@" + std::to_string(icon.scale) + "x.png";
      // Rounding turns the float product into whole pixels: 83.5 at 2x gives 167, 20 at 3x gives
      // 60.
      const std::uint32_t pixels = rounded_pixels(icon.size * static_cast<float>(icon.scale));
      add_png_file(
          plan, job.project, set / path_from_name(file),
          [&job, pixels] { return flatten_onto_background(resize_icon(job.source, pixels, pixels), job.colour); },
          ExistingIcon::keep);
      images.push_back(image_entry(file, icon.idiom, std::to_string(icon.scale) + "x", size + "x" + size));
    }
  });
  report.line = "iOS: 已生成 " + std::to_string(count) + " 个图标（已去除透明通道）";
}

void plan_macos_icons(const IconJob& job, IconPlan& plan, PlatformReport& report) {
  report.line = "macOS: 已生成 16 ~ 1024 共 7 种尺寸";
  const fs::path set = job.project / "macos" / "Runner" / "Assets.xcassets" / "AppIcon.appiconset";
  plan_icon_set(job, plan, set, [&](Json& images) {
    for (const MacIcon& icon : kMacIcons) {
      const std::uint32_t pixels = icon.size * icon.scale;
      // Named by pixels alone, so 16 at 2x and 32 at 1x both use app_icon_32.png; the image
      // depends on nothing else that differs between the two rows.
      const std::string file = "app_icon_" + std::to_string(pixels) + ".png";
      add_png_file(
          plan, job.project, set / path_from_name(file),
          [&job, pixels] { return render_mac_icon(job.source, pixels, job.options.macRounded); }, ExistingIcon::keep);
      const std::string size = std::to_string(icon.size);
      // The size listed is in points although the file name is in pixels: 512 at 2x lists
      // app_icon_1024.png as 512x512.
      images.push_back(image_entry(file, "mac", std::to_string(icon.scale) + "x", size + "x" + size));
    }
  });
}

}  // namespace ks
