/*
 * Turns a project folder into a lock file named by a SHA-256 in hex, a fixed-length name without
 * path separators, and acquires it.
 */
#include "project/project_lock.h"

#include "platform/files.h"
#include "platform/folder_identity.h"
#include "settings/settings.h"
#include "util/digest.h"
#include "util/path_name.h"

namespace ks {

std::optional<platform::FileLock> lock_project(const std::filesystem::path& project) {
  const std::string name = hex_text(sha256_digest(platform::final_folder_key(project)));
  const auto folder = settings_file_path().parent_path() / "project-locks";
  // A true result means the folder could not be made.
  if (platform::create_folders(folder)) return std::nullopt;
  auto lock = platform::FileLock::acquire(folder / path_from_name(name + ".lock"));
  if (!lock) return std::nullopt;
  return std::move(*lock);
}

}  // namespace ks
