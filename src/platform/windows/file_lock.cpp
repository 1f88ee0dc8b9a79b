#include "platform/file_lock.h"

#include <windows.h>

#include "platform/windows/wide.h"

namespace ks::platform {

std::expected<FileLock, std::error_code> FileLock::acquire(const std::filesystem::path& lock_file) {
  HANDLE opened = CreateFileW(lock_file.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (opened == INVALID_HANDLE_VALUE) return std::unexpected(windows::last_error());
  FileHandle handle(opened);
  // The whole file's range, exclusive, waiting until it is free; closing the
  // handle releases it.
  OVERLAPPED whole{};
  if (!LockFileEx(handle.native(), LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD, &whole)) {
    return std::unexpected(windows::last_error());
  }
  return FileLock(std::move(handle));
}

}  // namespace ks::platform
