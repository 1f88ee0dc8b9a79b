#pragma once
// Writing icon images into a project: PNG files of an icon plan (each made
// and encoded ahead, then written whole through try_write_file in its turn,
// so a link or read-only file is handled as write_file does, and nothing is
// written outside `project`) and the clearing of an icon set's old PNG
// files. Any thread.
//
// Messages: "创建目录失败: {error}" when the folder cannot be made,
// "保存失败 {path}: {error}" when the file cannot be encoded or written.
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "icons/icon_plan.h"
#include "icons/png_encode.h"

namespace ks {

// What becomes of an icon file that is already there when its turn comes.
enum class ExistingIcon { replace, keep };

// The step that writes its one part, an encoded PNG, as `path`.
IconPlan::Write png_file_writer(std::filesystem::path project, std::filesystem::path path, ExistingIcon existing);

// Adds a PNG file to the plan: `render()` (an RgbaImage or an RgbImage) is
// made and encoded ahead, then written in its turn.
template <class Render>
void add_png_file(IconPlan& plan, const std::filesystem::path& project, std::filesystem::path path, Render render,
                  ExistingIcon existing = ExistingIcon::replace) {
  plan.add({[render = std::move(render)]() -> MadePart { return encode_png(render()); }},
           png_file_writer(project, std::move(path), existing));
}

// Deletes the files directly inside `folder` whose extension is exactly
// "png", when `folder` resolves inside `project`; every error is ignored.
void remove_png_files(const std::filesystem::path& project, const std::filesystem::path& folder);

}  // namespace ks
