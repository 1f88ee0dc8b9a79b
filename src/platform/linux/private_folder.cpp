#include "platform/private_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace ks::platform {
namespace {

std::error_code last_error() { return {errno, std::system_category()}; }

}  // namespace

std::expected<std::filesystem::path, std::error_code> make_private_folder(const std::filesystem::path& parent,
                                                                          std::string_view stem) {
  // mkdtemp makes the folder with mode 0700 whatever the umask.
  std::string pattern = (parent / ("." + std::string(stem) + "-XXXXXX")).string();
  if (::mkdtemp(pattern.data()) == nullptr) return std::unexpected(last_error());
  return std::filesystem::path(pattern);
}

bool is_owned_by_this_user(const std::filesystem::path& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 && info.st_uid == ::getuid();
}

std::expected<void, std::error_code> move_to_free_name(const std::filesystem::path& from,
                                                       const std::filesystem::path& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return {};
  if (errno != EINVAL && errno != ENOSYS) return std::unexpected(last_error());
  // A file system without the no-replace rename: a new hard link cannot take
  // a name that is in use either.
  if (::link(from.c_str(), to.c_str()) != 0) return std::unexpected(last_error());
  ::unlink(from.c_str());
  return {};
}

}  // namespace ks::platform
