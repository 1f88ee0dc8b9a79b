#include "platform/files.h"

#include <windows.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <random>

#include "platform/bounded_read.h"
#include "platform/folder_listing.h"
#include "platform/tree_removal.h"
#include "platform/windows/long_path.h"
#include "platform/windows/wide.h"

namespace ks::platform {
namespace {

using windows::last_error;
using windows::long_path_form;

bool is_missing(DWORD error) { return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND; }

// The file a replacement writes: a link's target, so that the link stays
// (one that leads nowhere is replaced itself). Every existing name is
// resolved: under Wine a Unix link to a file looks like the file itself.
std::filesystem::path replacement_target(const std::filesystem::path& path) { return final_path(path).value_or(path); }

// A folder and the folders above it, the path in its long-path form.
std::error_code create_long_folders(std::wstring folder) {
  while (folder.size() > 7 && folder.ends_with(L'\\')) folder.pop_back();  // keeps "\\?\C:\"
  if (CreateDirectoryW(folder.c_str(), nullptr)) return {};
  DWORD error = GetLastError();
  if (error == ERROR_PATH_NOT_FOUND) {
    const auto parent_end = folder.find_last_of(L'\\');
    if (parent_end == std::wstring::npos || parent_end < 7) return {static_cast<int>(error), std::system_category()};
    if (auto ec = create_long_folders(folder.substr(0, parent_end))) return ec;
    if (CreateDirectoryW(folder.c_str(), nullptr)) return {};
    error = GetLastError();
  }
  if (error == ERROR_ALREADY_EXISTS || error == ERROR_ACCESS_DENIED) {
    // A folder that is there already (a drive's root refuses with "access
    // denied"); a file in the way is named as on Linux.
    const DWORD attributes = GetFileAttributesW(folder.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) return {};
    if (attributes != INVALID_FILE_ATTRIBUTES) return std::make_error_code(std::errc::not_a_directory);
  }
  return {static_cast<int>(error), std::system_category()};
}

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
    HANDLE file = CreateFileW(long_path_form(name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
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
  const DWORD attributes = GetFileAttributesW(long_path_form(target).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES &&
         (attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY)) == 0;
}

// Readers hold a file for a moment, so a replacement they block is tried
// again for a while; an unwritable target refuses it at once.
std::error_code move_into_place(const std::filesystem::path& from, const std::filesystem::path& target) {
  constexpr auto kReadersWait = std::chrono::seconds(2);
  const auto deadline = std::chrono::steady_clock::now() + kReadersWait;
  while (!MoveFileExW(long_path_form(from).c_str(), long_path_form(target).c_str(),
                      MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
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
  HANDLE file =
      CreateFileW(long_path_form(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    // The name is taken: the same error as on Linux.
    if (GetLastError() == ERROR_FILE_EXISTS) return std::unexpected(std::make_error_code(std::errc::file_exists));
    return std::unexpected(last_error());
  }
  return FileHandle(file);
}

std::expected<FileHandle, std::error_code> open_for_reading(const std::filesystem::path& path) {
  HANDLE file =
      CreateFileW(long_path_form(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return std::unexpected(last_error());
  return FileHandle(file);
}

std::expected<FileHandle, std::error_code> create_or_empty_file(const std::filesystem::path& path) {
  HANDLE file = CreateFileW(long_path_form(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return std::unexpected(last_error());
  return FileHandle(file);
}

std::expected<std::string, std::error_code> read_whole_file(const std::filesystem::path& path, std::size_t max_bytes) {
  // Backup semantics open folders too, so that one can be told apart.
  // The long-path form reads a file past MAX_PATH too (one a folder walk found).
  HANDLE opened =
      CreateFileW(long_path_form(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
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

  const std::uint64_t size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  return read_within_limit(file, size, max_bytes);
}

std::expected<void, std::error_code> replace_file(const std::filesystem::path& path, std::string_view bytes,
                                                  std::optional<std::filesystem::perms>) {
  const auto target = replacement_target(path);
  // Refused before anything is written: a folder, and a read-only file,
  // which some file systems would let a rename replace.
  if (const DWORD attributes = GetFileAttributesW(long_path_form(target).c_str());
      attributes != INVALID_FILE_ATTRIBUTES) {
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return std::unexpected(std::make_error_code(std::errc::is_a_directory));
    if (attributes & FILE_ATTRIBUTE_READONLY)
      return std::unexpected(std::error_code(ERROR_ACCESS_DENIED, std::system_category()));
  }
  auto created = create_unique_beside(target);
  if (!created) return std::unexpected(created.error());
  if (auto ec = fill_and_place(*created, target, bytes)) {
    created->handle.close();
    DeleteFileW(long_path_form(created->path).c_str());
    return std::unexpected(ec);
  }
  return {};
}

std::expected<NameState, std::error_code> name_state(const std::filesystem::path& path) {
  // The attributes are the name's own: a reparse point is not followed.
  const DWORD attributes = GetFileAttributesW(long_path_form(path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD error = GetLastError();
    if (is_missing(error)) return NameState::missing;
    // Links that lead round in a loop (under Wine, which follows them here).
    if (error == ERROR_CANT_RESOLVE_FILENAME) return NameState::link;
    return std::unexpected(last_error());
  }
  return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) ? NameState::link : NameState::present;
}

// The longest name the long-path form allows, in UTF-16 units.
constexpr std::size_t kLongestPath = 32768;

std::expected<std::filesystem::path, std::error_code> final_path(const std::filesystem::path& path) {
  // No access asked: the handle only names the file; backup semantics open
  // folders too.
  HANDLE opened = CreateFileW(long_path_form(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (opened == INVALID_HANDLE_VALUE) return std::unexpected(last_error());
  const FileHandle file(opened);
  std::wstring name(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetFinalPathNameByHandleW(file.native(), name.data(), static_cast<DWORD>(name.size()),
                                                   FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (length == 0 && GetLastError() == ERROR_MORE_DATA) {  // Wine's answer to a short buffer
      // Wine gives it for any buffer when the name is past its own limit:
      // no name is longer than the long-path form allows.
      if (name.size() >= kLongestPath)
        return std::unexpected(std::error_code(ERROR_FILENAME_EXCED_RANGE, std::system_category()));
      name.resize(name.size() * 2);
      continue;
    }
    if (length == 0) return std::unexpected(last_error());
    if (length < name.size()) {
      name.resize(length);
      break;
    }
    name.resize(length);  // the size needed, with its terminator
  }
  if (name.starts_with(L"\\\\?\\UNC\\")) return std::filesystem::path(L"\\\\" + name.substr(8));
  if (name.starts_with(L"\\\\?\\")) return std::filesystem::path(name.substr(4));
  return std::filesystem::path(name);
}

namespace {

// Clears the read-only attribute of a file or a real folder (Git's pack
// files, Gradle's caches), which Windows removes only without it. Never
// called for a link: the attribute call would reach what it leads to.
void allow_removal(const std::wstring& name) {
  const DWORD attributes = GetFileAttributesW(name.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY)) {
    SetFileAttributesW(name.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
  }
}

// Removes one entry as its listing's kind says (tree_removal.h).
std::error_code remove_entry(const std::filesystem::path& path, EntryKind kind) {
  const std::wstring name = long_path_form(path);
  switch (removal_step(kind)) {
    case RemovalStep::empty_then_remove_folder: {
      auto entries = list_folder(path);
      if (!entries) return entries.error();
      for (const FolderEntry& entry : *entries) {
        if (auto error = remove_entry(entry.path, entry.kind)) return error;
      }
      allow_removal(name);
      return RemoveDirectoryW(name.c_str()) ? std::error_code{} : last_error();
    }
    case RemovalStep::remove_link:
      // A link to a folder and a junction go as a folder does, a link to a
      // file as a file does; either way only the link.
      if (RemoveDirectoryW(name.c_str()) || DeleteFileW(name.c_str())) return {};
      return last_error();
    case RemovalStep::remove_file:
      allow_removal(name);
      return DeleteFileW(name.c_str()) ? std::error_code{} : last_error();
  }
  return {};
}

}  // namespace

std::error_code remove_tree(const std::filesystem::path& path) {
  const auto kind = entry_kind(path);
  if (!kind) return kind.error();
  if (!*kind) return {};
  return remove_entry(path, **kind);
}

std::error_code narrow_permissions(const std::filesystem::path&, std::filesystem::perms) { return {}; }

std::error_code create_folders(const std::filesystem::path& folder) {
  return create_long_folders(long_path_form(folder));
}

}  // namespace ks::platform
