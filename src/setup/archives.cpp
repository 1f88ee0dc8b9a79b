#include "setup/archives.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "platform/files.h"
#include "platform/host_system.h"
#include "process/tool_command.h"
#include "setup/folder_replace.h"
#include "util/error_text.h"
#include "util/files.h"
#include "util/path_text.h"
#include "util/regex.h"
#include "util/text_lines.h"

namespace ks {
namespace {

namespace fs = std::filesystem;

// True when an archive entry's name stays inside the folder it unpacks into.
bool is_safe_entry(std::string_view name) {
  if (name.empty()) return true;
  if (name.front() == '/' || name.front() == '\\') return false;
  if (name.size() >= 2 && name[1] == ':') return false;  // a drive letter
  std::size_t start = 0;
  while (start <= name.size()) {
    const std::size_t end = name.find_first_of("/\\", start);
    const std::string_view part = name.substr(start, end == std::string_view::npos ? end : end - start);
    if (part == "..") return false;
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return true;
}

// Lists the archive and refuses it when an entry would land outside.
std::expected<void, std::string> check_entries(const fs::path& archive) {
  PreparedCommand list = tool_command(std::string(platform::archive_tool()));
  list.arg("-tf").arg(display_path(archive));
  const auto listed = run_capture(list);
  if (!listed) return std::unexpected(listed.error());
  if (!listed->success) return std::unexpected("解压失败");
  for (const std::string_view entry : split_lines(listed->stdout_text)) {
    if (!is_safe_entry(entry)) return std::unexpected("压缩包中有不安全的路径: " + std::string(entry));
  }
  return {};
}

// Links followed one after another before a chain counts as a loop.
constexpr int kMaxLinkHops = 40;

using TreePath = std::vector<fs::path>;  // components below the unpacked tree's root

// Where `target`, read from the folder `at`, leads in the tree under `root`,
// following every link of the tree it passes through as the system would;
// nothing when it climbs above `root`, is absolute, or loops.
std::optional<TreePath> resolve_in_tree(const fs::path& root, TreePath at, const fs::path& target, int& hops) {
  if (target.has_root_path()) return std::nullopt;
  for (const fs::path& part : target) {
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (at.empty()) return std::nullopt;
      at.pop_back();
      continue;
    }
    fs::path here = root;
    for (const fs::path& folder : at) here /= folder;
    here /= part;
    std::error_code error;
    if (fs::symlink_status(here, error).type() != fs::file_type::symlink) {
      at.push_back(part);
      continue;
    }
    const fs::path next = fs::read_symlink(here, error);
    if (error || ++hops > kMaxLinkHops) return std::nullopt;
    auto resolved = resolve_in_tree(root, std::move(at), next, hops);
    if (!resolved) return std::nullopt;
    at = std::move(*resolved);
  }
  return at;
}

// The first unpacked link under the top folder `top` that leads outside it,
// as its path inside the staging folder.
std::optional<std::string> link_leaving(const fs::path& staging, const fs::path& top) {
  std::error_code error;
  for (fs::recursive_directory_iterator it(staging / top, error), end; !error && it != end; it.increment(error)) {
    if (!it->is_symlink(error)) continue;
    const fs::path inside = it->path().lexically_relative(staging);
    const fs::path target = fs::read_symlink(it->path(), error);
    int hops = 0;
    const fs::path folder = inside.parent_path();
    const auto resolved =
        error ? std::nullopt : resolve_in_tree(staging, TreePath(folder.begin(), folder.end()), target, hops);
    if (!resolved || resolved->empty() || resolved->front() != top) return inside.generic_string();
  }
  return std::nullopt;
}

// The one folder the archive must hold at its top level, named as
// `top_folder` asks; anything else there is refused by its name.
std::expected<fs::path, std::string> unpacked_top_folder(const fs::path& staging, std::string_view top_folder) {
  std::error_code error;
  std::vector<fs::directory_entry> unpacked;
  for (const auto& entry : fs::directory_iterator(staging, error)) unpacked.push_back(entry);
  if (error) return std::unexpected(error_context("解压失败", error));
  std::ranges::sort(unpacked);
  const auto expected = rx::Regex::fixed("^(?:" + std::string(top_folder) + ")$");
  std::optional<fs::path> top;
  for (const auto& entry : unpacked) {
    const fs::path name = entry.path().filename();
    if (top || entry.is_symlink(error) || !entry.is_directory(error) || !expected.matches(name.string())) {
      return std::unexpected("压缩包中有不安全的路径: " + name.string());
    }
    top = name;
  }
  if (!top) return std::unexpected("解压失败");
  return *top;
}

// Puts the archive's top folder from the staging folder into the
// destination, in place of an entry of that name, once its links are checked.
std::expected<fs::path, std::string> move_into_place(const fs::path& staging, const fs::path& destination,
                                                     std::string_view top_folder) {
  const auto top = unpacked_top_folder(staging, top_folder);
  if (!top) return std::unexpected(top.error());
  if (auto leaving = link_leaving(staging, *top)) return std::unexpected("压缩包中有不安全的路径: " + *leaving);
  const fs::path target = destination / *top;
  if (auto replaced = replace_folder(staging / *top, target); !replaced) {
    return std::unexpected(error_context("解压失败", replaced.error()));
  }
  return target;
}

}  // namespace

std::expected<fs::path, std::string> extract_archive(TaskContext& context, const fs::path& archive,
                                                     const fs::path& destination, std::string_view top_folder) {
  if (auto error = platform::create_folders(destination)) return std::unexpected(error_context("创建目录失败", error));
  emit_log(context, "info", "解压到 " + display_path(destination));
  if (auto checked = check_entries(archive); !checked) return std::unexpected(checked.error());

  fs::path staging = destination / ".unpacking-";
  staging += archive.filename();
  remove_quietly(staging);
  if (auto error = platform::create_folders(staging)) return std::unexpected(error_context("创建目录失败", error));
  PreparedCommand command = tool_command(std::string(platform::archive_tool()));
  command.arg("-xf").arg(display_path(archive)).arg("-C").arg(display_path(staging));
  const auto ran = run_command(context, command, platform::ChildStdin::null_device());
  std::expected<fs::path, std::string> outcome;
  if (!ran) {
    outcome = std::unexpected(ran.error());
  } else if (!*ran) {
    outcome = std::unexpected("解压失败");
  } else {
    outcome = move_into_place(staging, destination, top_folder);
  }
  remove_quietly(staging);
  return outcome;
}

}  // namespace ks
