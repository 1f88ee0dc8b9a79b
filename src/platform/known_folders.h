#pragma once
// The user's folders. On Windows these are the known folders; on Linux:
// roaming = $XDG_CONFIG_HOME or ~/.config, local = $XDG_DATA_HOME or
// ~/.local/share, profile = $HOME. Nothing when the folder cannot be told.
#include <expected>
#include <filesystem>
#include <optional>
#include <system_error>

namespace ks::platform {

enum class KnownFolder { roaming_app_data, local_app_data, profile };

std::optional<std::filesystem::path> known_folder(KnownFolder folder);

// The user's own temporary folder (never a fixed name in a shared /tmp),
// made when missing; the system's error when there is none to be had (never
// an empty path, which would put temporary files in the working folder).
std::expected<std::filesystem::path, std::error_code> temp_folder();

// The folder of the program's own executable.
std::filesystem::path executable_folder();

// Where fixed Windows folders such as "C:\Program Files\Git\cmd" live: "C:\"
// on Windows; on Linux "/", or $KS_WINDOWS_ROOT in builds with test hooks.
std::filesystem::path windows_root();

}  // namespace ks::platform
