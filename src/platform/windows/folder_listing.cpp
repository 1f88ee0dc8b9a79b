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

}  // namespace ks::platform
