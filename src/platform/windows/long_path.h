#pragma once
// The long-path form of a path for the Windows calls that stop at MAX_PATH
// (260 characters) when given a plain path.
#include <filesystem>
#include <string>

namespace ks::platform::windows {

// The full path after "\\?\" ("\\?\UNC\" for a share), which the wide calls
// take at any length; a path already in a device form stays as it is. The
// system's own rules make it full first ("." and ".." resolved, '/' turned
// into '\'), since the prefix turns them off.
std::wstring long_path_form(const std::filesystem::path& path);

}  // namespace ks::platform::windows
