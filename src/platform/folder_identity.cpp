/*
 * Compares folders as text keys made by folder_key; only final_folder_key resolves links first.
 */
#include "platform/folder_identity.h"

#include "platform/files.h"

namespace ks::platform {

std::string final_folder_key(const std::filesystem::path& folder) {
  // A path that cannot be resolved, such as a missing folder, is keyed as given.
  return folder_key(final_path(folder).value_or(folder));
}

bool is_within_folder(const std::filesystem::path& path, const std::filesystem::path& folder) {
  const std::string path_key = folder_key(path);
  std::string folder_prefix = folder_key(folder);
  if (path_key == folder_prefix) return true;
  const char separator = static_cast<char>(std::filesystem::path::preferred_separator);
  // Without the separator, "/a/bc" would count as inside "/a/b".
  if (!folder_prefix.ends_with(separator)) folder_prefix += separator;
  return path_key.starts_with(folder_prefix);
}

}  // namespace ks::platform
