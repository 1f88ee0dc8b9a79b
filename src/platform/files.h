#pragma once
// Whole-file reads and replacements with the system's own error codes, so
// that messages can carry the system's text and number.
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace ks::platform {

// The contents of a regular file; a folder is refused (is_a_directory).
std::expected<std::string, std::error_code> read_whole_file(const std::filesystem::path& path);

// Replaces the file's contents atomically: the bytes go to a new file with a
// unique name in the same folder, reach the disk, and then take the file's
// place in one rename. A reader sees the old or the new contents, never a
// mix, and a crash leaves the old file intact. The folder must exist. A link
// is followed, so the file it points to gets the new contents; an existing
// file keeps its permission bits.
std::expected<void, std::error_code> replace_file(const std::filesystem::path& path, std::string_view bytes);

}  // namespace ks::platform
