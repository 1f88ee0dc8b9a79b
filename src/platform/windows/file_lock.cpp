/*
 * Opens or creates the lock file, locks it exclusively and returns a FileLock that owns the
 * handle. The result is the lock, nothing when another holder has it and the caller did not want
 * to wait, or an error.
 */
#include "platform/file_lock.h"

#include <windows.h>

#include "platform/windows/wide.h"

namespace ks::platform {

std::expected<std::optional<FileLock>, std::error_code> FileLock::take(const std::filesystem::path& lock_file,
                                                                       bool wait) {
  // Sharing for read and write lets a second taker open the file too and meet the lock itself,
  // instead of failing here.
  HANDLE opened = CreateFileW(lock_file.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (opened == INVALID_HANDLE_VALUE) return std::unexpected(windows::last_error());
  FileHandle handle(opened);
  // The whole file's range, exclusive, waiting until it is free (when asked
  // to); closing the handle releases it.
  OVERLAPPED whole{};
  const DWORD flags = wait ? LOCKFILE_EXCLUSIVE_LOCK : LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY;
  if (!LockFileEx(handle.native(), flags, 0, MAXDWORD, MAXDWORD, &whole)) {
    if (GetLastError() == ERROR_LOCK_VIOLATION) return std::nullopt;
    return std::unexpected(windows::last_error());
  }
  return FileLock(std::move(handle));
}

}  // namespace ks::platform
