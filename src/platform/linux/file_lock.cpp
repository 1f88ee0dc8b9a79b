/*
 * Takes an exclusive flock on a file, created when missing; the lock lasts as long as the open
 * handle that the FileLock takes over.
 */
#include "platform/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>

namespace ks::platform {

std::expected<std::optional<FileLock>, std::error_code> FileLock::take(const std::filesystem::path& lock_file,
                                                                       bool wait) {
  // Close-on-exec matters: a child that inherited the descriptor would share the lock and keep it
  // held.
  FileHandle handle(::open(lock_file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!handle.is_open()) return std::unexpected(std::error_code(errno, std::system_category()));
  while (::flock(handle.native(), wait ? LOCK_EX : LOCK_EX | LOCK_NB) != 0) {
    // Reached only without `wait`: another holder is an empty result, not an error.
    if (errno == EWOULDBLOCK) return std::nullopt;
    if (errno != EINTR) return std::unexpected(std::error_code(errno, std::system_category()));
  }
  return FileLock(std::move(handle));
}

}  // namespace ks::platform
