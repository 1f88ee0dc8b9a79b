#include "platform/folder_listing.h"

#include <windows.h>

#include "platform/windows/long_path.h"
#include "platform/windows/wide.h"

namespace ks::platform {
namespace {

EntryKind kind_of(const WIN32_FIND_DATAW& found) {
  // Other reparse points (a cloud placeholder, a deduplicated file) are the
  // file or folder they stand for. Wine lists a Unix link with the attribute
  // and no tag, which no real reparse point has.
  const bool reparse = found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT;
  const DWORD tag = found.dwReserved0;
  if (reparse && (tag == IO_REPARSE_TAG_SYMLINK || tag == IO_REPARSE_TAG_MOUNT_POINT || tag == 0)) {
    return EntryKind::link;
  }
  if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return EntryKind::folder;
  if (found.dwFileAttributes & FILE_ATTRIBUTE_DEVICE) return EntryKind::other;
  return EntryKind::file;
}

// The answers for a name that no entry has: none there, a file where a folder
// of the path should be (ERROR_DIRECTORY; under Wine ERROR_INVALID_NAME), a
// name no entry can have.
bool is_missing(DWORD error) {
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND || error == ERROR_DIRECTORY ||
         error == ERROR_INVALID_NAME;
}

struct FindHandle {
  HANDLE native;
  ~FindHandle() { FindClose(native); }
};

}  // namespace

std::expected<std::vector<FolderEntry>, std::error_code> list_folder(const std::filesystem::path& folder) {
  WIN32_FIND_DATAW found;
  std::wstring pattern = windows::long_path_form(folder);
  if (!pattern.ends_with(L'\\')) pattern += L'\\';
  pattern += L'*';
  HANDLE first = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr,
                                  FIND_FIRST_EX_LARGE_FETCH);
  if (first == INVALID_HANDLE_VALUE) return std::unexpected(windows::last_error());
  const FindHandle search{first};
  std::vector<FolderEntry> entries;
  do {
    const std::wstring_view name = found.cFileName;
    if (name == L"." || name == L"..") continue;
    entries.push_back({folder / name, kind_of(found)});
  } while (FindNextFileW(search.native, &found));
  if (GetLastError() != ERROR_NO_MORE_FILES) return std::unexpected(windows::last_error());
  return entries;
}

std::expected<std::optional<EntryKind>, std::error_code> entry_kind(const std::filesystem::path& path) {
  // A search for the exact name gives that entry's listing data. The search's
  // wildcards are no name's characters: a name with one is no entry's.
  if (path.filename().native().find_first_of(L"*?<>\"") != std::wstring::npos) return std::nullopt;
  WIN32_FIND_DATAW found;
  HANDLE first = FindFirstFileExW(windows::long_path_form(path).c_str(), FindExInfoBasic, &found, FindExSearchNameMatch,
                                  nullptr, 0);
  if (first == INVALID_HANDLE_VALUE) {
    if (is_missing(GetLastError())) return std::nullopt;
    return std::unexpected(windows::last_error());
  }
  const FindHandle search{first};
  return kind_of(found);
}

}  // namespace ks::platform
