#include "platform/known_folders.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <string>

#include "platform/environment.h"

namespace ks::platform {
namespace {

namespace fs = std::filesystem;

// An absolute path from a variable; XDG says relative values are ignored.
std::optional<fs::path> absolute_from_env(std::string_view name) {
  auto value = env_get(name);
  if (!value || value->empty() || value->front() != '/') return std::nullopt;
  return fs::path(*value);
}

std::optional<fs::path> xdg_folder(std::string_view variable, const char* under_home) {
  if (auto folder = absolute_from_env(variable)) return folder;
  if (auto home = known_folder(KnownFolder::profile)) return *home / under_home;
  return std::nullopt;
}

// A folder that only this user can enter: a directory (not a link) that we
// own and that grants nothing to group or others.
bool is_private_folder(const fs::path& folder) {
  struct stat info {};
  if (::lstat(folder.c_str(), &info) != 0) return false;
  return S_ISDIR(info.st_mode) && info.st_uid == ::getuid() && (info.st_mode & 077) == 0;
}

// Used when the usual name was taken by someone else: made once and kept
// while it is still a private folder under the same base, checked at every
// use; a new one is made when it is not.
std::expected<fs::path, std::error_code> unique_private_folder(const fs::path& base, const std::string& prefix) {
  static std::mutex mutex;
  static fs::path folder;
  std::lock_guard lock(mutex);
  if (!folder.empty() && folder.parent_path() == base && is_private_folder(folder)) return folder;
  std::string pattern = (base / (prefix + "-XXXXXX")).string();
  if (::mkdtemp(pattern.data()) == nullptr) return std::unexpected(std::error_code(errno, std::system_category()));
  folder = fs::path(pattern);
  return folder;
}

}  // namespace

std::optional<fs::path> known_folder(KnownFolder folder) {
  switch (folder) {
    case KnownFolder::profile: {
      auto home = env_get("HOME");
      if (!home || home->empty()) return std::nullopt;
      return fs::path(*home);
    }
    case KnownFolder::roaming_app_data: return xdg_folder("XDG_CONFIG_HOME", ".config");
    case KnownFolder::local_app_data: return xdg_folder("XDG_DATA_HOME", ".local/share");
  }
  return std::nullopt;
}

// Not $XDG_RUNTIME_DIR: that is a small memory file system, and installers
// download archives of several hundred megabytes into the temp folder.
std::expected<fs::path, std::error_code> temp_folder() {
  const fs::path base = absolute_from_env("TMPDIR").value_or("/tmp");
  const std::string name = "ks-builder-" + std::to_string(::getuid());
  const fs::path folder = base / name;
  ::mkdir(folder.c_str(), 0700);
  if (is_private_folder(folder)) return folder;
  return unique_private_folder(base, name);
}

fs::path executable_folder() {
  std::error_code error;
  const fs::path self = fs::read_symlink("/proc/self/exe", error);
  return error ? fs::path() : self.parent_path();
}

fs::path windows_root() {
#ifdef KS_TEST_HOOKS
  // Tests put the fixed Windows folders (Program Files and the like) under
  // a folder of their own.
  if (auto root = env_get("KS_WINDOWS_ROOT"); root && !root->empty()) return fs::path(*root);
#endif
  return "/";
}

}  // namespace ks::platform
