#include "ai/cache_removal.h"

#include <iterator>

#include "platform/files.h"
#include "platform/folder_listing.h"
#include "util/error_text.h"

namespace ks::ai {
namespace {

namespace fs = std::filesystem;

struct RmOptions {
  bool recursive = false;
  bool force = false;
};

RmOptions read_options(const std::vector<std::string>& args) {
  RmOptions options;
  for (const std::string& arg : args) {
    if (arg == "--recursive") options.recursive = true;
    if (arg == "--force") options.force = true;
    if (!arg.starts_with('-') || arg.starts_with("--")) continue;
    options.recursive = options.recursive || arg.find_first_of("rR") != std::string::npos;
    options.force = options.force || arg.contains('f');
  }
  return options;
}

// The folder the path's own names are checked from: the deepest of the
// project and the home folder that holds it, else the root.
fs::path trusted_base(const fs::path& path, const StepPlaces& places) {
  fs::path base = path.root_path();
  for (const auto& folder : {places.project.value_or(fs::path()), places.home}) {
    if (folder.empty()) continue;
    const fs::path below = path.lexically_relative(folder.lexically_normal());
    const bool inside = !below.empty() && *below.begin() != "..";
    if (inside && std::distance(folder.begin(), folder.end()) > std::distance(base.begin(), base.end())) {
      base = folder.lexically_normal();
    }
  }
  return base;
}

// Whether a name on the way from the trusted folder to the path, the path's
// own name included, is a link (a junction too on Windows).
bool passes_through_link(const fs::path& path, const StepPlaces& places) {
  fs::path reached = trusted_base(path, places);
  for (const fs::path& name : path.lexically_relative(reached)) {
    if (name.empty() || name == ".") continue;
    reached /= name;
    const auto kind = platform::entry_kind(reached);
    if (!kind) return true;    // not known to be no link
    if (!*kind) return false;  // the rest is missing: nothing there to remove
    if (**kind == platform::EntryKind::link) return true;
  }
  return false;
}

// Removes one checked path; false (with a log line) when it could not be.
bool remove_path(TaskContext& context, const fs::path& path, const std::string& word, RmOptions options) {
  const auto kind = platform::entry_kind(path);
  if (kind && !*kind) {
    if (!options.force) emit_log(context, "error", "rm 找不到 " + word);
    return options.force;
  }
  if (kind && **kind == platform::EntryKind::folder && !options.recursive) {
    emit_log(context, "error", "rm 不能删除文件夹（需要 -r）：" + word);
    return false;
  }
  const std::error_code error = kind ? platform::remove_tree(path) : kind.error();
  if (error) emit_log(context, "error", error_context("rm 删除失败 " + word, error));
  return !error;
}

}  // namespace

std::expected<bool, std::string> remove_caches(TaskContext& context, const StepCommand& command,
                                               const StepPlaces& places) {
  std::vector<std::pair<fs::path, std::string>> targets;
  for (const std::string& word : command.args) {
    if (word.starts_with('-')) continue;
    auto path = step_path(word, places);
    if (!path) return std::unexpected("rm 不能删除链接或经过链接的路径：" + word);
    while (!path->has_filename() && path->has_relative_path()) *path = path->parent_path();
    if (passes_through_link(*path, places)) return std::unexpected("rm 不能删除链接或经过链接的路径：" + word);
    targets.emplace_back(std::move(*path), word);
  }
  bool removed = true;
  for (const auto& [path, word] : targets) removed = remove_path(context, path, word, read_options(command.args)) && removed;
  return removed;
}

}  // namespace ks::ai
