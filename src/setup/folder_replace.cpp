/*
 * Moves folders so that a target is swapped by renames, with the old entry kept until the new one
 * stands.
 */
#include "setup/folder_replace.h"

#include "platform/files.h"
#include "util/files.h"

namespace ks {

namespace fs = std::filesystem;

std::expected<void, std::error_code> move_folder(const fs::path& from, const fs::path& to) {
  std::error_code error;
  fs::rename(from, to, error);
  // Only a move between file systems goes on to the copy; success and every other error return
  // here.
  if (error != std::errc::cross_device_link)
    return error ? std::unexpected(error) : std::expected<void, std::error_code>{};
  fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::copy_symlinks, error);
  if (error) {
    remove_quietly(to);
    return std::unexpected(error);
  }
  remove_quietly(from);
  return {};
}

std::expected<void, std::error_code> replace_folder(const fs::path& replacement, const fs::path& target,
                                                    FolderMove move) {
  const auto present = platform::name_state(target);
  if (!present) return std::unexpected(present.error());
  if (*present == platform::NameState::missing) return move(replacement, target);

  // Kept in the target's own folder, so setting "sdk" aside as ".replaced-sdk" and back are
  // renames within one folder.
  fs::path aside = target.parent_path() / ".replaced-";
  aside += target.filename();
  remove_quietly(aside);  // left by an earlier run that was stopped half way
  std::error_code error;
  fs::rename(target, aside, error);
  if (error) return std::unexpected(error);
  if (auto moved = move(replacement, target); !moved) {
    // Needs `target` to be free again, which is why move_folder clears a half-made copy.
    fs::rename(aside, target, error);
    return moved;
  }
  remove_quietly(aside);
  return {};
}

}  // namespace ks
