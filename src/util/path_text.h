#pragma once
// Paths as UTF-8 text and back, the same on every system.
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace ks {

// A path as displayed text (ill-formed UTF-8 shown as U+FFFD).
std::string display_path(const std::filesystem::path& path);

// The path named by a UTF-8 text, such as a path argument from the interface
// or a setting (the system's code page plays no part, also on Windows). Every
// path that comes from outside is made here. A text holding NUL names no file
// (the system would cut the path there): it gives "invalid argument", which
// each caller turns into its own message for a path it cannot use.
std::expected<std::filesystem::path, std::error_code> path_from_text(std::string_view text);

}  // namespace ks
