#include "platform/folder_listing.h"

namespace ks::platform {
namespace {

EntryKind kind_of(std::filesystem::file_type type) {
  switch (type) {
    case std::filesystem::file_type::symlink: return EntryKind::link;
    case std::filesystem::file_type::directory: return EntryKind::folder;
    case std::filesystem::file_type::regular: return EntryKind::file;
    default: return EntryKind::other;
  }
}

}  // namespace

std::expected<std::vector<FolderEntry>, std::error_code> list_folder(const std::filesystem::path& folder) {
  std::vector<FolderEntry> entries;
  std::error_code error;
  for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    // The type readdir gave where it gave one; else lstat's.
    std::error_code type_error;
    const auto type = it->symlink_status(type_error).type();
    entries.push_back({it->path(), type_error ? EntryKind::other : kind_of(type)});
  }
  if (error) return std::unexpected(error);
  return entries;
}

std::expected<std::optional<EntryKind>, std::error_code> entry_kind(const std::filesystem::path& path) {
  std::error_code error;
  const auto type = std::filesystem::symlink_status(path, error).type();
  // Also a file where a folder of the path should be (ENOTDIR): no entry there either.
  if (type == std::filesystem::file_type::not_found) return std::nullopt;
  if (error) return std::unexpected(error);
  return kind_of(type);
}

}  // namespace ks::platform
