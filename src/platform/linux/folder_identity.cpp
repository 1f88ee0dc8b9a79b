/*
 * Makes the key by text alone: "/a/./b/../c/" becomes "/a/c", while "/" keeps its only separator.
 */
#include "platform/folder_identity.h"

namespace ks::platform {

std::string folder_key(const std::filesystem::path& folder) {
  std::error_code error;
  std::filesystem::path full = std::filesystem::absolute(folder, error);
  // Without an absolute form the path is normalized as given.
  if (error) full = folder;
  std::string key = full.lexically_normal().native();
  while (key.size() > 1 && key.ends_with('/')) key.pop_back();
  return key;
}

}  // namespace ks::platform
