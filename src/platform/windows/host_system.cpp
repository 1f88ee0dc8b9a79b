/*
 * Answers host questions with fixed names for Windows, passes program names through unchanged, and
 * turns a path's UTF-16 into UTF-8.
 */
#include "platform/host_system.h"

#include "platform/windows/wide.h"

namespace ks::platform {

std::string_view os_name() { return "windows"; }

std::string executable_name(std::string_view windows_name) { return std::string(windows_name); }

std::string_view default_tool_locale() { return "en_US.UTF-8"; }

std::string_view archive_tool() { return "tar"; }

std::string path_bytes(const std::filesystem::path& path) { return windows::to_utf8(path.native()); }

}  // namespace ks::platform
