#pragma once
// Other ways to write a folder's path that the system takes for the same
// folder, for the tests of what is kept once per folder (locks, records).
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/host_system.h"
#include "util/path_text.h"

namespace ks::test {

// Everywhere a trailing separator and a trailing "."; on Windows also the
// path in upper case, with a lower-case drive letter, with "/" for every
// "\\", and with "/" separators and a trailing "/".
inline std::vector<std::string> other_spellings(const std::filesystem::path& folder) {
  const std::string text = display_path(folder);
  if (platform::os_name() != "windows") return {text + "/", text + "/."};
  std::string upper = text;
  std::ranges::transform(upper, upper.begin(),
                         [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; });
  std::string lower_drive = text;
  if (lower_drive.size() > 1 && lower_drive[1] == ':' && lower_drive[0] >= 'A' && lower_drive[0] <= 'Z') {
    lower_drive[0] = static_cast<char>(lower_drive[0] - 'A' + 'a');
  }
  std::string forward = text;
  std::ranges::replace(forward, '\\', '/');
  return {text + "\\", text + "\\.", upper, lower_drive, forward, forward + "/"};
}

}  // namespace ks::test
