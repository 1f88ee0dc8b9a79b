#include "support/file_links.h"

#include <filesystem>
#include <system_error>

#include "support/temp_home.h"

namespace ks::test {
namespace {

namespace fs = std::filesystem;

// Makes one link in a fresh folder and looks whether it is there.
std::optional<std::string> probe_links() {
  const fs::path folder = make_unique_folder("ks-link-probe-");
  std::error_code error;
  fs::create_symlink(folder / "target", folder / "link", error);
  const bool made = !error && fs::is_symlink(fs::symlink_status(folder / "link"));
  const std::string reason = "no symbolic links on this system: " + (error ? error.message() : "none was made");
  fs::remove_all(folder, error);
  if (made) return std::nullopt;
  return reason;
}

}  // namespace

const std::optional<std::string>& links_unavailable() {
  static const std::optional<std::string> reason = probe_links();
  return reason;
}

}  // namespace ks::test
