#include "platform/folder_listing.h"

namespace ks::platform {

std::expected<std::vector<FolderEntry>, std::error_code> list_folder(const std::filesystem::path& folder) {
  std::vector<FolderEntry> entries;
  std::error_code error;
  for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    // The type readdir gave where it gave one; else lstat's.
    std::error_code type_error;
    const auto type = it->symlink_status(type_error).type();
    EntryKind kind = EntryKind::other;
    if (type == std::filesystem::file_type::symlink) kind = EntryKind::link;
    else if (type == std::filesystem::file_type::directory) kind = EntryKind::folder;
    else if (type == std::filesystem::file_type::regular) kind = EntryKind::file;
    entries.push_back({it->path(), type_error ? EntryKind::other : kind});
  }
  if (error) return std::unexpected(error);
  return entries;
}

}  // namespace ks::platform
