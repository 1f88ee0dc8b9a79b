#pragma once
// Paths as UTF-8 text and back, the same on every system.
#include <filesystem>
#include <string>
#include <string_view>

namespace ks {

// A path as displayed text (ill-formed UTF-8 shown as U+FFFD).
std::string display_path(const std::filesystem::path& path);

// The path named by a UTF-8 text, such as a path argument from the interface
// (the system's code page plays no part, also on Windows).
std::filesystem::path path_from_text(std::string_view text);

}  // namespace ks
