#pragma once
// A folder's entries with their own types, as the system's listing gives
// them, at any depth: a walk that must not follow links and must reach
// folders however deep they lie.
#include <expected>
#include <filesystem>
#include <optional>
#include <system_error>
#include <vector>

namespace ks::platform {

// A link is a symbolic link or, on Windows, also a junction; neither is
// followed, so a link to a folder is a link and not a folder.
enum class EntryKind { file, folder, link, other };

struct FolderEntry {
  std::filesystem::path path;  // the folder's path as given, then the entry's name
  EntryKind kind;
};

// The entries of `folder`, without "." and "..", in the listing's order.
// On Windows the folder is listed through its long-path form, so a path past
// MAX_PATH (260 characters) is listed too.
std::expected<std::vector<FolderEntry>, std::error_code> list_folder(const std::filesystem::path& folder);

// The kind of one entry, named by its path, by the listing's own rules (the
// name itself examined, a link not followed); nothing when no entry has that
// name. Costs one query, whatever the size of its folder.
std::expected<std::optional<EntryKind>, std::error_code> entry_kind(const std::filesystem::path& path);

}  // namespace ks::platform
