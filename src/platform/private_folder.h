#pragma once
// Making a secret file where nobody else can look while it is written: a new
// folder only this user can enter, beside the file's final place, and the
// move of the finished file into that place. Any thread.
#include <expected>
#include <filesystem>
#include <string_view>
#include <system_error>

namespace ks::platform {

// A new, uniquely named folder in `parent` ("." + stem + "-" and a random
// part) that only this user may list or enter: mode 0700 on Linux, on
// Windows a protected access list that grants the owner alone.
std::expected<std::filesystem::path, std::error_code> make_private_folder(const std::filesystem::path& parent,
                                                                          std::string_view stem);

// Whether the file or folder itself (a link not followed) belongs to the
// user this process runs as; false when that cannot be told.
bool is_owned_by_this_user(const std::filesystem::path& path);

// Renames `from` to `to` on the same volume, refused (file_exists) when
// something is at `to` already: nothing there is ever replaced.
std::expected<void, std::error_code> move_to_free_name(const std::filesystem::path& from,
                                                       const std::filesystem::path& to);

}  // namespace ks::platform
