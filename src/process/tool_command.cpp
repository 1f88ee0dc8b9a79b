#include "process/tool_command.h"

#include <algorithm>
#include <iterator>
#include <mutex>
#include <shared_mutex>
#include <unordered_set>

#include "platform/environment.h"
#include "platform/host_system.h"
#include "platform/known_folders.h"
#include "platform/process.h"
#include "util/files.h"
#include "util/detached_thread.h"
#include "util/path_text.h"
#include "util/utf8.h"

namespace ks {
namespace {

namespace fs = std::filesystem;
using platform::kPathListSeparator;

// The cached tool search path; empty until the first refresh.
struct ToolEnv {
  std::shared_mutex mutex;
  std::string path;
};

// Never destroyed: the detached start-up thread may still be filling it
// while the program ends.
ToolEnv& cached_tool_env() {
  static ToolEnv& cache = *new ToolEnv;
  return cache;
}

std::vector<std::string> split_path_list(std::string_view list) {
  std::vector<std::string> entries;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = list.find(kPathListSeparator, start);
    entries.emplace_back(list.substr(start, end - start));
    if (end == std::string_view::npos) return entries;
    start = end + 1;
  }
}

// The folders searched besides the user's own PATH, in their fixed order.
std::vector<std::string> default_tool_folders() {
  std::vector<std::string> folders;
  const fs::path flutter_bin = fs::path("development") / "flutter" / "bin";
  const auto profile = platform::known_folder(platform::KnownFolder::profile);
  folders.push_back(display_path(profile ? *profile / flutter_bin : flutter_bin));
  folders.push_back(display_path(platform::windows_root() / "Program Files" / "Git" / "cmd"));
  if (const auto local = platform::known_folder(platform::KnownFolder::local_app_data)) {
    folders.push_back(display_path(*local / "Microsoft" / "WindowsApps"));
  }
  return folders;
}

std::string build_tool_path() {
  std::vector<std::string> entries;
  if (const auto own = platform::env_get("PATH"); own && utf8::is_valid(*own)) entries = split_path_list(*own);
  for (auto& folder : default_tool_folders()) entries.push_back(std::move(folder));

  std::unordered_set<std::string_view> seen;
  std::string joined;
  for (const std::string& entry : entries) {
    if (entry.empty() || !seen.insert(entry).second) continue;
    if (!joined.empty()) joined += kPathListSeparator;
    joined += entry;
  }
  return joined;
}

// The value a started child sees for a variable: the command's own setting
// (the last one wins) over the inherited one.
std::optional<std::string> child_variable(const PreparedCommand& command, std::string_view name) {
  for (auto it = command.env.rbegin(); it != command.env.rend(); ++it) {
    if (platform::same_env_name(it->first, name)) return it->second;
  }
  return platform::env_get(name);
}

void append_non_empty_entries(std::vector<fs::path>& folders, const std::optional<std::string>& list) {
  if (!list) return;
  for (const std::string& entry : split_path_list(*list)) {
    if (auto folder = path_from_text(entry); folder && !entry.empty()) folders.push_back(std::move(*folder));
  }
}

// Which files of a folder count as a tool: any existing file, or only one
// this system can start.
using FileTest = bool (*)(const fs::path&);

// The one walk of every program search: in each folder in turn, the first of
// `names` that passes `accepted`.
std::optional<fs::path> first_file_in(const std::vector<fs::path>& folders, const std::vector<std::string>& names,
                                      FileTest accepted) {
  for (const fs::path& folder : folders) {
    for (const std::string& name : names) {
      const auto file_name = path_from_text(name);
      if (!file_name) continue;
      if (fs::path file = folder / *file_name; accepted(file)) return file;
    }
  }
  return std::nullopt;
}

enum class PathEntries { all, absolute_only };

// The folders of the cached tool search path, in order; a relative entry
// only with PathEntries::all.
std::vector<fs::path> tool_path_folders(PathEntries entries) {
  std::vector<fs::path> folders;
  for (const std::string& entry : split_path_list(tool_env())) {
    auto folder = path_from_text(entry);
    if (!folder || (entries == PathEntries::absolute_only && !folder->is_absolute())) continue;
    folders.push_back(std::move(*folder));
  }
  return folders;
}

// The files that run the tool `name`: name.exe, name.bat and name.cmd on
// Windows, name elsewhere.
std::vector<std::string> tool_file_names(std::string_view name) {
  std::vector<std::string> names;
  for (const std::string_view extension : {".exe", ".bat", ".cmd"}) {
    std::string file_name = executable_name(std::string(name) + std::string(extension));
    if (std::ranges::find(names, file_name) == names.end()) names.push_back(std::move(file_name));
  }
  return names;
}

}  // namespace

void refresh_tool_path() {
  std::string path = build_tool_path();
  auto& cache = cached_tool_env();
  std::unique_lock lock(cache.mutex);
  cache.path = std::move(path);
}

std::expected<void, std::string> start_tool_path_refresh() { return start_detached_thread(refresh_tool_path); }

std::string tool_env() {
  auto& cache = cached_tool_env();
  {
    std::shared_lock lock(cache.mutex);
    if (!cache.path.empty()) return cache.path;
  }
  refresh_tool_path();
  std::shared_lock lock(cache.mutex);
  return cache.path;
}

std::optional<fs::path> find_executable(std::string_view name) {
  const std::string base(name);
  return first_file_in(tool_path_folders(PathEntries::all), {base + ".exe", base + ".bat", base + ".cmd", base},
                       is_existing_file);
}

std::optional<fs::path> tool_file_in(const fs::path& folder, std::string_view name) {
  return first_file_in({folder}, tool_file_names(name), platform::is_startable_file);
}

std::optional<fs::path> find_tool_on_path(std::string_view name) {
  return first_file_in(tool_path_folders(PathEntries::absolute_only), tool_file_names(name),
                       platform::is_startable_file);
}

PreparedCommand tool_command(std::string program) {
  PreparedCommand command;
  command.program = std::move(program);
  command.set_env("PATH", tool_env());
  const auto lang = platform::env_get("LANG");
  if (!lang || lang->empty() || !utf8::is_valid(*lang))
    command.set_env("LANG", std::string(platform::default_tool_locale()));
  command.stdin_mode = StdinMode::null_device;
  return command;
}

std::string program_not_found_text(std::string_view program) {
  return "找不到程序 " + std::string(program) + "，请确认它已经安装，并且在系统路径（PATH）中（program not found）";
}

std::expected<fs::path, std::string> resolve_program(const PreparedCommand& command) {
  const auto named = path_from_text(command.program);
  if (command.program.empty() || !named) return std::unexpected(program_not_found_text(command.program));
  const fs::path& program = *named;
  if (program.has_parent_path()) {
    fs::path with_exe = program;
    with_exe += ".exe";
    return fs::absolute(is_existing_file(with_exe) ? with_exe : program);
  }
  std::vector<fs::path> folders;
  append_non_empty_entries(folders, child_variable(command, "PATH"));
  // An unknown own folder must not turn into the current folder.
  if (fs::path own_folder = platform::executable_folder(); !own_folder.empty()) folders.push_back(own_folder);
  std::ranges::copy(platform::system_program_folders(), std::back_inserter(folders));
  append_non_empty_entries(folders, platform::env_get("PATH"));
  if (auto found =
          first_file_in(folders, platform::program_file_candidates(command.program), platform::is_startable_file)) {
    return fs::absolute(*found);
  }
  return std::unexpected(program_not_found_text(command.program));
}

}  // namespace ks
