/*
 * Saves encoded PNGs into a project and deletes old ones. png_file_writer returns a step that runs
 * later, so the step owns both paths; save does the writing and words the failure.
 */
#include "icons/icon_files.h"

#include "util/error_text.h"
#include "util/files.h"
#include "util/path_text.h"

namespace ks {
namespace {

std::expected<void, std::string> save(const MadePart& png, const std::filesystem::path& project,
                                      const std::filesystem::path& path) {
  const std::string context = "保存失败 " + display_path(path);
  // A failed encoding is reported before the write, so a file already there stays untouched.
  if (!png) return std::unexpected(error_context(context, png.error()));
  auto written = try_write_file(path, *png, {.inside = project});
  if (written) return {};
  if (written.error().step == WriteFileFailure::Step::make_folder) {
    return std::unexpected("创建目录失败: " + os_error_text(written.error().error));
  }
  return std::unexpected(error_context(context, written.error().error));
}

}  // namespace

IconPlan::Write png_file_writer(std::filesystem::path project, std::filesystem::path path, ExistingIcon existing) {
  return [project = std::move(project), path = std::move(path), existing](std::vector<MadePart>& parts) {
    // Looked up when the step runs, so a file written by an earlier step counts as existing. A
    // kept file also hides a failed encoding, as the part is not read.
    if (existing == ExistingIcon::keep && std::filesystem::is_regular_file(path))
      return std::expected<void, std::string>{};
    return save(parts.front(), project, path);
  };
}

void remove_png_files(const std::filesystem::path& project, const std::filesystem::path& folder) {
  if (!check_inside_folder(project, folder)) return;
  std::error_code ec;
  // A folder that is missing or cannot be listed sets ec, and the loop body never runs.
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    // A name such as ".png" has no extension; a folder is not a file.
    std::error_code ignored;
    // Links are not followed: a ".png" link to a folder counts as a file, and the link itself is
    // removed.
    const bool folder = it->symlink_status(ignored).type() == std::filesystem::file_type::directory;
    if (it->path().extension() != ".png" || folder) continue;
    std::filesystem::remove(it->path(), ignored);
  }
}

}  // namespace ks
