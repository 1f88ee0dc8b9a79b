/*
 * Changes the environment at two levels: the program's own, which children started later inherit,
 * and the user's stored one through the platform layer. set_user_env does the first before the
 * second, so new tools are usable in this run even when the permanent write fails. The mirrors go
 * a third way and are set on a single child command.
 */
#include "setup/user_env.h"

#include "platform/environment.h"
#include "platform/host_system.h"
#include "platform/user_environment.h"
#include "setup/download_sources.h"
#include "util/ascii.h"
#include "util/error_text.h"
#include "util/path_text.h"
#include "util/utf8.h"

namespace ks {
namespace {

namespace fs = std::filesystem;

// Whether a ";" list holds the folder, compared without regard to ASCII case
// (Windows compares paths so).
bool path_list_holds(std::string_view list, const std::string& folder) {
  const std::string wanted = ascii_lower(folder);
  std::size_t start = 0;
  while (true) {
    // For the last entry `end` is npos and substr cuts the length down to what is left, so that
    // entry is still compared before the loop gives up. Entries must match whole: "C:\a" is not
    // found in "C:\a\b".
    const std::size_t end = list.find(';', start);
    if (ascii_lower(list.substr(start, end - start)) == wanted) return true;
    if (end == std::string_view::npos) return false;
    start = end + 1;
  }
}

std::string user_env_failure(const std::error_code& error) { return "写入环境变量失败: " + os_error_text(error); }

// Each variable written, each folder put at the front of the user's Path
// unless it is there already.
std::expected<void, std::string> persist_user_env(const EnvVariables& variables, const std::vector<fs::path>& folders) {
  for (const auto& [name, value] : variables) {
    if (auto set = platform::user_env_set(name, value); !set) return std::unexpected(user_env_failure(set.error()));
  }
  for (const fs::path& folder : folders) {
    // Read again for each folder so that the one added in the round before is kept: folders A and
    // B on a Path of X give B;A;X.
    const auto current = platform::user_env_get("Path");
    if (!current) return std::unexpected(user_env_failure(current.error()));
    const std::string list = current->value_or("");
    const std::string entry = display_path(folder);
    if (path_list_holds(list, entry)) continue;
    // With an empty list this would end in ";", so trailing separators are cut off next.
    std::string grown = entry + ";" + list;
    while (grown.ends_with(';')) grown.pop_back();
    if (auto set = platform::user_env_set("Path", grown); !set) return std::unexpected(user_env_failure(set.error()));
  }
  return {};
}

}  // namespace

void set_own_env(const EnvVariables& variables, const std::vector<fs::path>& folders) {
  for (const auto& [name, value] : variables) {
    // Such a value is left out of the program's own environment only; persist_user_env still
    // writes it as it stands.
    if (value.find("$(") == std::string::npos) platform::env_set(name, value);
  }
  // An empty entry would put the current folder on the search path.
  std::vector<std::string> entries;
  for (const fs::path& folder : folders) entries.push_back(display_path(folder));
  const auto own = platform::env_get("PATH");
  if (own && utf8::is_valid(*own)) entries.push_back(*own);
  std::string path;
  for (const std::string& entry : entries) {
    if (entry.empty()) continue;
    if (!path.empty()) path += platform::kPathListSeparator;
    path += entry;
  }
  platform::env_set("PATH", path);
}

std::expected<void, std::string> set_user_env(const EnvVariables& variables, const std::vector<fs::path>& folders) {
  set_own_env(variables, folders);
  return persist_user_env(variables, folders);
}

void apply_mirror_env(PreparedCommand& command) {
  const DownloadSources sources = download_sources();
  command.set_env("PUB_HOSTED_URL", sources.pub_mirror);
  command.set_env("FLUTTER_STORAGE_BASE_URL", sources.flutter_storage);
}

}  // namespace ks
