#pragma once
// Putting a newly unpacked folder where an installed one goes, so that a
// reinstall replaces what it installs and a failure never leaves the user
// with neither: the old entry is moved aside first, removed only once the
// new folder is in place, and put back when the new one cannot be moved in.
// Runs on the setup worker thread.
#include <expected>
#include <filesystem>
#include <system_error>

namespace ks {

// Moves a folder; across file systems (the temporary folder may be on
// another one) it is copied and the original removed, and a failed copy
// leaves nothing at `to`.
std::expected<void, std::error_code> move_folder(const std::filesystem::path& from, const std::filesystem::path& to);

using FolderMove = std::expected<void, std::error_code> (*)(const std::filesystem::path& from,
                                                            const std::filesystem::path& to);

// Moves the folder `replacement` to `target`, in place of whatever is there
// (a broken folder of the same name, a file, a link: the link itself).
// The old entry waits beside the target under the name ".replaced-" + its
// name while `move` (move_folder; tests hand in one that fails) puts the new
// one in place. On failure the old entry is back at `target` and
// `replacement` is where it was.
std::expected<void, std::error_code> replace_folder(const std::filesystem::path& replacement,
                                                    const std::filesystem::path& target, FolderMove move = move_folder);

}  // namespace ks
