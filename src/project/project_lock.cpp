#include "project/project_lock.h"

#include <system_error>

#include "settings/settings.h"
#include "util/digest.h"
#include "util/path_text.h"

namespace ks {

std::optional<platform::FileLock> lock_project(const std::filesystem::path& project) {
  std::error_code ec;
  auto resolved = std::filesystem::weakly_canonical(project, ec);
  if (ec) resolved = std::filesystem::absolute(project, ec).lexically_normal();
  const std::string name = hex_text(sha256_digest(display_path(resolved)));
  const auto folder = settings_file_path().parent_path() / "project-locks";
  std::filesystem::create_directories(folder, ec);
  auto lock = platform::FileLock::acquire(folder / (name + ".lock"));
  if (!lock) return std::nullopt;
  return std::move(*lock);
}

}  // namespace ks
