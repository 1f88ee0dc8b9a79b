/*
 * Gives the Linux answers about names and tools, as fixed texts or by plain text work.
 */
#include "platform/host_system.h"

namespace ks::platform {

std::string_view os_name() { return "linux"; }

std::string executable_name(std::string_view windows_name) {
  for (const std::string_view ending : {".exe", ".bat", ".cmd"}) {
    // Case counts and one ending at most is removed: "a.bat.exe" gives "a.bat", "A.EXE" stays.
    if (windows_name.ends_with(ending)) {
      return std::string(windows_name.substr(0, windows_name.size() - ending.size()));
    }
  }
  return std::string(windows_name);
}

std::string_view default_tool_locale() { return "C.UTF-8"; }

std::string_view archive_tool() { return "bsdtar"; }

std::string path_bytes(const std::filesystem::path& path) { return path.native(); }

}  // namespace ks::platform
