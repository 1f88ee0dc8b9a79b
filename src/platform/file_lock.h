#pragma once
// A lock shared by every process of the user: an exclusive advisory lock on a
// lock file, held until the FileLock dies. Another process, or another
// FileLock of this one, asking for the same file waits until it is released.
// It guards read-modify-write cycles of files that several program instances
// (the window, ks-builder-invoke) change. Any thread may take one; it is not
// reentrant. Linux: flock on the file.
#include <expected>
#include <filesystem>
#include <optional>
#include <system_error>

#include "platform/files.h"

namespace ks::platform {

class FileLock {
 public:
  // Waits until the lock is ours. The lock file is created (owner-only) when
  // missing and stays afterwards; its folder must exist.
  static std::expected<FileLock, std::error_code> acquire(const std::filesystem::path& lock_file) {
    auto taken = take(lock_file, true);
    if (!taken) return std::unexpected(taken.error());
    return std::move(**taken);
  }
  // The same without waiting: nothing when another holder has it now.
  static std::expected<std::optional<FileLock>, std::error_code> try_acquire(const std::filesystem::path& lock_file) {
    return take(lock_file, false);
  }

 private:
  explicit FileLock(FileHandle handle) : handle_(std::move(handle)) {}
  // Nothing only when `wait` is false and the lock is held elsewhere.
  static std::expected<std::optional<FileLock>, std::error_code> take(const std::filesystem::path& lock_file,
                                                                      bool wait);
  FileHandle handle_;  // closing it releases the lock
};

}  // namespace ks::platform
