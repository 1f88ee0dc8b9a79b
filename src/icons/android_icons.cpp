// The Android icon set: launcher icons per density, the round icons the
// project already has, and on request the adaptive icons with their colour
// resource.
#include <algorithm>
#include <array>
#include <memory>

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
  add_png_file(plan, job.project, folder / "ic_launcher.png",
               [&job, size] { return resize_icon(job.source, size, size); });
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

// A <monochrome> layer (Android 13's themed icon) of an adaptive icon
// description, as the file writes it; empty when it has none.
std::string monochrome_layer(std::string_view description) {
  static const auto layer = rx::Regex::fixed(R"re((?s)<monochrome\b(?:[^>]*/>|[^>]*>.*?</monochrome\s*>))re");
  const auto match = layer.find(description);
  return match ? std::string(description.substr(match->begin(), match->end() - match->begin())) : std::string();
}

// The picture a monochrome layer names: a drawable or mipmap of the project's
// own resources (directly or inside an <inset>).
struct ResourceRef {
  std::string type, name;
  bool operator==(const ResourceRef&) const = default;
};

std::optional<ResourceRef> named_resource(std::string_view layer) {
  static const auto reference = rx::Regex::fixed(R"re(android:drawable\s*=\s*"@(drawable|mipmap)/([A-Za-z0-9_]+)")re");
  const auto match = reference.find(layer);
  if (!match) return std::nullopt;
  return ResourceRef{std::string(*match->group(layer, 1)), std::string(*match->group(layer, 2))};
}

// What becomes of the themed icon of the descriptions being replaced.
struct ThemedIcon {
  // The pictures the layers name, made anew from the source's shape; empty
  // when the layers go (or there are none).
  std::vector<ResourceRef> pictures;
  std::shared_ptr<const PlacedImage> shape;
  // The layers are written again; otherwise they are removed.
  bool keep_layers = false;
};

// The adaptive icon description written over `old_text`: the fixed one, with
// the monochrome layer the old one had kept after the foreground when the
// themed icon keeps its layers.
std::string adaptive_icon_text(std::string_view old_text, bool keep_layer) {
  const std::string layer = monochrome_layer(old_text);
  if (layer.empty() || !keep_layer) return std::string(kAdaptiveIcon);
  std::string text(kAdaptiveIcon);
  const std::string_view closing = "</adaptive-icon>\n";
  text.insert(text.size() - closing.size(), "    " + layer + "\n");
  return text;
}

// Writes one adaptive icon description; a file that was there with other
// content is named in the line ("；已替换 …"), and a monochrome layer removed
// from it is a warning.
std::expected<void, std::string> write_adaptive_file(const fs::path& project, const fs::path& file, bool keep_layer,
                                                     PlatformReport& report) {
  const auto old_text = read_file(file);
  const std::string text = adaptive_icon_text(old_text ? *old_text : std::string(), keep_layer);
  if (auto written = write_text_keeping_line_ends(file, text, {.inside = project}); !written) return written;
  if (old_text && keep_line_ends(*old_text, text) != *old_text) {
    report.line += "；已替换 " + to_slash(project, file);
    if (!keep_layer && !monochrome_layer(*old_text).empty()) {
      report.warnings.push_back("新图片做不出单色图标，已去掉 " + to_slash(project, file) +
                                " 中的 <monochrome> 图层：Android 13 及以上的主题图标改由系统自己处理");
    }
  }
  return {};
}

std::expected<void, std::string> write_adaptive_xml(const fs::path& project, const fs::path& res, Rgb background,
                                                    bool keep_layers, PlatformReport& report) {
  const fs::path folder = res / "mipmap-anydpi-v26";
  if (auto written = write_adaptive_file(project, folder / "ic_launcher.xml", keep_layers, report); !written) {
    return written;
  }
  if (fs::is_regular_file(folder / "ic_launcher_round.xml")) {
    if (auto written = write_adaptive_file(project, folder / "ic_launcher_round.xml", keep_layers, report); !written) {
      return written;
    }
  }
  const auto colour = write_launcher_background(project, res, background);
  if (!colour) return std::unexpected(colour.error());
  if (*colour) report.line += ((*colour)->created ? "；已新建 " : "；已替换 ") + to_slash(project, (*colour)->path);
  return {};
}

// A launcher picture this program writes from the source: a layer naming it
// shows the new picture already.
bool written_here(const ResourceRef& picture) {
  return picture.type == "mipmap" && (picture.name == "ic_launcher" || picture.name == "ic_launcher_round" ||
                                      picture.name == "ic_launcher_foreground");
}

// The descriptions' themed icon: kept and made from the source when every
// layer names a picture of the project's resources and the source gives a
// shape; a layer naming a picture this program writes follows it as it is.
ThemedIcon plan_themed_icon(const IconJob& job, const fs::path& res) {
  ThemedIcon themed;
  bool any_layer = false, all_named = true;
  for (const std::string_view name : {"ic_launcher.xml", "ic_launcher_round.xml"}) {
    const auto text = read_file(res / "mipmap-anydpi-v26" / path_from_name(name));
    const std::string layer = text ? monochrome_layer(*text) : std::string();
    if (layer.empty()) continue;
    any_layer = true;
    const auto picture = named_resource(layer);
    if (!picture) {
      all_named = false;
    } else if (!written_here(*picture) && std::ranges::find(themed.pictures, *picture) == themed.pictures.end()) {
      themed.pictures.push_back(*picture);
    }
  }
  if (!any_layer || !all_named) {
    themed.pictures.clear();
    return themed;
  }
  if (!themed.pictures.empty()) {
    auto shape = monochrome_shape(job.source, job.colour);
    if (!shape) {
      themed.pictures.clear();
      return themed;
    }
    themed.shape = std::make_shared<const PlacedImage>(std::move(*shape));
  }
  themed.keep_layers = true;
  return themed;
}

// The files of a resource in every configuration folder (mipmap-hdpi,
// drawable-v24, …), whatever their kind; inside the project only.
std::vector<fs::path> resource_files(const fs::path& project, const fs::path& res, const ResourceRef& picture) {
  std::vector<fs::path> found;
  std::error_code ec;
  for (fs::directory_iterator folder(res, ec), end; !ec && folder != end; folder.increment(ec)) {
    const std::string folder_name = display_path(folder->path().filename());
    if (folder_name != picture.type && !folder_name.starts_with(picture.type + "-")) continue;
    if (!check_inside_folder(project, folder->path())) continue;
    std::error_code file_ec;
    for (fs::directory_iterator file(folder->path(), file_ec), done; !file_ec && file != done;
         file.increment(file_ec)) {
      const std::string file_name = display_path(file->path().filename());
      if (file_name.starts_with(picture.name + ".")) found.push_back(file->path());
    }
  }
  std::ranges::sort(found);
  return found;
}

// Writes the themed icon's pictures at every density (the foreground's size:
// Android reads only their alpha) and removes the other files of those
// resources, whose old picture would otherwise take precedence or clash.
void plan_themed_pictures(const IconJob& job, IconPlan& plan, const fs::path& res, const ThemedIcon& themed,
                          PlatformReport& report) {
  if (themed.pictures.empty()) return;
  const std::shared_ptr<const PlacedImage> shape = themed.shape;
  std::vector<fs::path> written;
  for (const ResourceRef& picture : themed.pictures) {
    for (const Density& density : kDensities) {
      const std::uint32_t size = density.launcher * 108 / 48;
      const fs::path file =
          res / path_from_name(picture.type + "-" + density.name) / path_from_name(picture.name + ".png");
      written.push_back(file);
      add_png_file(plan, job.project, file,
                   [shape, size] { return render_padded_square(*shape, size, kAdaptiveContentScale, std::nullopt); });
    }
  }
  plan.add([&job, &report, res, themed, written](std::vector<MadePart>&) {
    std::string made, removed;
    for (const ResourceRef& picture : themed.pictures) {
      made += (made.empty() ? "" : "、") + to_slash(job.project, res) + "/" + picture.type + "-*dpi/" + picture.name +
              ".png";
      for (const fs::path& file : resource_files(job.project, res, picture)) {
        if (std::ranges::find(written, file) != written.end()) continue;
        remove_file_inside(job.project, file);
        removed += (removed.empty() ? "" : "、") + to_slash(job.project, file);
      }
    }
    report.line += "；单色图标（主题图标）已按新图片生成 " + made;
    if (!removed.empty()) report.line += "；已删除旧的单色图标 " + removed;
    return std::expected<void, std::string>{};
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
    if (fs::exists(fs::symlink_status(file, ec))) found.push_back(file);
  }
  return found;
}

// Removes the descriptions and names in the line those removed; those that
// would not go are a warning: the icons are written all the same, but
// Android 8 and later keep showing an adaptive icon while its description is
// there.
void remove_adaptive_xml(const fs::path& project, const std::vector<fs::path>& files, PlatformReport& report) {
  std::string removed, kept;
  for (const fs::path& file : files) {
    remove_file_inside(project, file);
    std::error_code ec;
    std::string& list = fs::exists(fs::symlink_status(file, ec)) ? kept : removed;
    list += (list.empty() ? "" : "、") + to_slash(project, file);
  }
  if (!removed.empty()) report.line += "；已删除自适应图标 " + removed;
  if (!kept.empty()) {
    report.warnings.push_back("未能删除自适应图标 " + kept + "：Android 8 及以上仍会显示旧图标，请手动删除");
  }
}

}  // namespace

std::expected<std::optional<WrittenFile>, std::string> write_launcher_background(const fs::path& project,
                                                                                 const fs::path& res, Rgb colour) {
  static const rx::Regex element = rx::Regex::fixed(R"re((<color name="ic_launcher_background">)[^<]*(</color>))re");
  const std::string value = resource_colour_text(colour);
  const fs::path values = res / "values";
  std::error_code ec;
  for (fs::directory_iterator it(values, ec), end; !ec && it != end; it.increment(ec)) {
    const auto text = read_file(it->path());
    if (!text || !utf8::is_valid(*text)) continue;
    const auto match = element.find(*text);
    if (!match) continue;
    std::string updated = text->substr(0, match->groups[1]->second) + value;
    updated += std::string_view(*text).substr(match->groups[2]->first);
    if (updated == *text) return std::nullopt;
    if (auto written = write_file(it->path(), updated, {.inside = project}); !written) {
      return std::unexpected(written.error());
    }
    return WrittenFile{it->path()};
  }
  const fs::path file = values / "ic_launcher_background.xml";
  auto written = write_text_keeping_line_ends(file,
                                              "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<resources>\n"
                                              "    <color name=\"ic_launcher_background\">" +
                                                  value + "</color>\n</resources>\n",
                                              {.inside = project});
  if (!written) return std::unexpected(written.error());
  return WrittenFile{file, true};
}

void plan_android_icons(const IconJob& job, IconPlan& plan, PlatformReport& report) {
  const fs::path res = job.project / "android" / "app" / "src" / "main" / "res";
  for (const Density& density : kDensities) {
    plan_density(job, plan, res / path_from_name(std::string("mipmap-") + density.name), density);
  }
  if (!job.options.androidAdaptive) {
    report.line = "Android: 已生成 mdpi ~ xxxhdpi 共 5 种尺寸";
    plan.add([&job, &report, removed = existing_adaptive_xml(job.project, res)](std::vector<MadePart>&) {
      remove_adaptive_xml(job.project, removed, report);
      return std::expected<void, std::string>{};
    });
    return;
  }
  report.line = "Android: 已生成 5 种密度图标 + 自适应图标(API 26+)";
  const ThemedIcon themed = plan_themed_icon(job, res);
  plan.add([&job, &report, res, keep = themed.keep_layers](std::vector<MadePart>&) {
    return write_adaptive_xml(job.project, res, job.colour, keep, report);
  });
  plan_themed_pictures(job, plan, res, themed, report);
}

}  // namespace ks
