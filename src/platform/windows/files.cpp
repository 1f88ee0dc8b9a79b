#include "platform/files.h"

#include <windows.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <random>

#include "platform/windows/long_path.h"
#include "platform/windows/wide.h"

namespace ks::platform {
namespace {

using windows::last_error;

struct TempFile {
  FileHandle handle;
  std::filesystem::path path;
};

// A new file beside `target` that no other writer can have opened.
std::expected<TempFile, std::error_code> create_unique_beside(const std::filesystem::path& target) {
  thread_local std::mt19937_64 random{std::random_device{}()};
  for (int attempt = 0; attempt < 100; ++attempt) {
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, ".%016llx.tmp", static_cast<unsigned long long>(random()));
    auto name = target;
    name.replace_filename(L"." + target.filename().wstring() + windows::to_wide(suffix));
    HANDLE file = CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) return TempFile{FileHandle(file), std::move(name)};
    if (GetLastError() != ERROR_FILE_EXISTS) return std::unexpected(last_error());
  }
  return std::unexpected(std::make_error_code(std::errc::file_exists));
}

// Whether a refused replacement may only mean that someone has the target
// open: a reader's handle keeps a file from being replaced, even one shared
// for deletion, while a read-only file or a folder refuses for good.
bool may_be_open_elsewhere(const std::filesystem::path& target, DWORD error) {
  if (error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION) return false;
  const DWORD attributes = GetFileAttributesW(target.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES &&
         (attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY)) == 0;
}

// Readers hold a file for a moment, so a replacement they block is tried
// again for a while; an unwritable target refuses it at once.
std::error_code move_into_place(const std::filesystem::path& from, const std::filesystem::path& target) {
  constexpr auto kReadersWait = std::chrono::seconds(2);
  const auto deadline = std::chrono::steady_clock::now() + kReadersWait;
  while (!MoveFileExW(from.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    const DWORD error = GetLastError();
    if (!may_be_open_elsewhere(target, error) || std::chrono::steady_clock::now() >= deadline) {
      return {static_cast<int>(error), std::system_category()};
    }
    Sleep(10);
  }
  return {};
}

std::error_code fill_and_place(TempFile& temp, const std::filesystem::path& target, std::string_view bytes) {
  if (auto written = temp.handle.write_all(bytes); !written) return written.error();
  if (!FlushFileBuffers(temp.handle.native())) return last_error();
  if (auto ec = temp.handle.close()) return ec;
  return move_into_place(temp.path, target);
}

}  // namespace

std::error_code FileHandle::close() {
  if (native_ == kNone) return {};
  return CloseHandle(std::exchange(native_, kNone)) ? std::error_code{} : last_error();
}

std::expected<std::size_t, std::error_code> FileHandle::read(char* buffer, std::size_t size) {
  DWORD count = 0;
  const DWORD wanted = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
  if (ReadFile(native_, buffer, wanted, &count, nullptr)) return count;
  // The writing end of a pipe has closed: the end of the data.
  if (GetLastError() == ERROR_BROKEN_PIPE) return 0;
  return std::unexpected(last_error());
}

bool wait_readable(const FileHandle& pipe, std::chrono::milliseconds timeout) {
  // Anonymous pipes cannot be waited on: look at the pipe until the time is up.
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (true) {
    DWORD available = 0;
    if (!PeekNamedPipe(pipe.native(), nullptr, 0, nullptr, &available, nullptr)) return true;  // ended: read gives 0
    if (available > 0) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    Sleep(10);
  }
}

bool is_broken_pipe(const std::error_code& error) {
  return error.category() == std::system_category() &&
         (error.value() == ERROR_NO_DATA || error.value() == ERROR_BROKEN_PIPE);
}

std::expected<void, std::error_code> FileHandle::write_all(std::string_view bytes) {
  while (!bytes.empty()) {
    DWORD count = 0;
    const DWORD wanted = bytes.size() > 0x40000000 ? 0x40000000 : static_cast<DWORD>(bytes.size());
    if (!WriteFile(native_, bytes.data(), wanted, &count, nullptr)) return std::unexpected(last_error());
    bytes.remove_prefix(count);
  }
  return {};
}

std::expected<FileHandle, std::error_code> create_new_file(const std::filesystem::path& path) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    // The name is taken: the same error as on Linux.
    if (GetLastError() == ERROR_FILE_EXISTS) return std::unexpected(std::make_error_code(std::errc::file_exists));
    return std::unexpected(last_error());
  }
  return FileHandle(file);
}

std::expected<FileHandle, std::error_code> open_for_reading(const std::filesystem::path& path) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return std::unexpected(last_error());
  return FileHandle(file);
}

std::expected<FileHandle, std::error_code> create_or_empty_file(const std::filesystem::path& path) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return std::unexpected(last_error());
  return FileHandle(file);
}

std::expected<std::string, std::error_code> read_whole_file(const std::filesystem::path& path, std::size_t max_bytes) {
  // Backup semantics open folders too, so that one can be told apart.
  // The long-path form reads a file past MAX_PATH too (one a folder walk found).
  HANDLE opened = CreateFileW(windows::long_path_form(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (opened == INVALID_HANDLE_VALUE) return std::unexpected(last_error());
  FileHandle file(opened);
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(file.native(), &info)) return std::unexpected(last_error());
  if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
    return std::unexpected(std::make_error_code(std::errc::is_a_directory));
  }
  if (GetFileType(file.native()) != FILE_TYPE_DISK) {
    return std::unexpected(std::make_error_code(std::errc::invalid_argument));
  }

  const auto too_large = std::make_error_code(std::errc::file_too_large);
  const std::uint64_t size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  if (size > max_bytes) return std::unexpected(too_large);
  std::string contents;
  contents.reserve(static_cast<std::size_t>(size));
  char buffer[65536];
  for (;;) {
    const auto got = file.read(buffer, sizeof buffer);
    if (!got) return std::unexpected(got.error());
    if (*got == 0) return contents;
    if (*got > max_bytes - contents.size()) return std::unexpected(too_large);  // it grew while read
    contents.append(buffer, *got);
  }
}

std::expected<void, std::error_code> replace_file(const std::filesystem::path& path, std::string_view bytes,
                                                  std::optional<std::filesystem::perms>) {
  // Refused before anything is written: a folder, and a read-only file,
  // which some file systems would let a rename replace.
  if (const DWORD attributes = GetFileAttributesW(path.c_str()); attributes != INVALID_FILE_ATTRIBUTES) {
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return std::unexpected(std::make_error_code(std::errc::is_a_directory));
    if (attributes & FILE_ATTRIBUTE_READONLY) return std::unexpected(std::error_code(ERROR_ACCESS_DENIED, std::system_category()));
  }
  auto created = create_unique_beside(path);
  if (!created) return std::unexpected(created.error());
  if (auto ec = fill_and_place(*created, path, bytes)) {
    created->handle.close();
    DeleteFileW(created->path.c_str());
    return std::unexpected(ec);
  }
  return {};
}

}  // namespace ks::platform
