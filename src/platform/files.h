#pragma once
// Open file handles, whole-file reads and replacements, folder creation and
// what a name resolves to, with the system's own error codes, so that
// messages can carry the system's text and number. On Windows every call
// goes through the long-path form, so paths past MAX_PATH (260 characters)
// are read and written too. Any thread may call these.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

namespace ks::platform {

// An open file handle of this process (a file or a pipe end); closed when it
// dies.
class FileHandle {
 public:
#ifdef _WIN32
  using Native = void*;
#else
  using Native = int;
#endif

  FileHandle() = default;
  explicit FileHandle(Native native) : native_(native) {}
  FileHandle(FileHandle&& other) noexcept : native_(std::exchange(other.native_, kNone)) {}
  FileHandle& operator=(FileHandle&& other) noexcept {
    if (this != &other) {
      close();
      native_ = std::exchange(other.native_, kNone);
    }
    return *this;
  }
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  ~FileHandle() { close(); }

  bool is_open() const { return native_ != kNone; }
  Native native() const { return native_; }
  // Closes now; the error of a final flush shows here.
  std::error_code close();

  // Up to `size` bytes; 0 at the end of the data.
  std::expected<std::size_t, std::error_code> read(char* buffer, std::size_t size);
  std::expected<void, std::error_code> write_all(std::string_view bytes);

 private:
#ifdef _WIN32
  static constexpr Native kNone = nullptr;
#else
  static constexpr Native kNone = -1;
#endif
  Native native_ = kNone;
};

// Waits at most `timeout` for a pipe to have data to read or to reach its end
// (every writer gone, so that a read returns at once); false when the time
// passed first. Lets a reader stop waiting for writers that never go away.
bool wait_readable(const FileHandle& pipe, std::chrono::milliseconds timeout);

// A new file, open for writing; refused (file_exists) when the name is taken,
// so that a link planted under the name is never written through.
std::expected<FileHandle, std::error_code> create_new_file(const std::filesystem::path& path);

// An existing file, open for reading.
std::expected<FileHandle, std::error_code> open_for_reading(const std::filesystem::path& path);

// The file, created or emptied, open for writing.
std::expected<FileHandle, std::error_code> create_or_empty_file(const std::filesystem::path& path);

// The contents of a regular file; a folder is refused (is_a_directory), and
// so is a file of more than `max_bytes` (file_too_large).
std::expected<std::string, std::error_code> read_whole_file(const std::filesystem::path& path,
                                                            std::size_t max_bytes = SIZE_MAX);

// Replaces the file's contents atomically: the bytes go to a new file with a
// unique name in the same folder, reach the disk, and then take the file's
// place in one rename. A reader sees the old or the new contents, never a
// mix, and a crash leaves the old file intact. The folder must exist. A link
// is followed, so the file it points to gets the new contents. An existing
// target must be a regular file the user may write, else nothing is written:
// is_a_directory, invalid_argument (a FIFO, a device), permission_denied (no
// write permission, or no write bit at all, which also stops the
// administrator). The new file keeps the old one's permission bits and, where
// the process may set them, its owner and group. A file with several hard
// links is replaced under this name only: the other names keep the old contents.
// With `widest_mode` (for secrets), a new file gets exactly those bits and an
// existing one keeps its bits only when they are no wider, else it gets them;
// the contents never sit in a file with wider bits. Windows keeps the
// folder's inherited access rules and ignores it.
std::expected<void, std::error_code> replace_file(const std::filesystem::path& path, std::string_view bytes,
                                                  std::optional<std::filesystem::perms> widest_mode = std::nullopt);

// Narrows an existing file's permission bits to `widest` when they are
// wider (a secret left readable by others by an older version); a link is
// followed, as replace_file follows it. A missing file is fine. Windows keeps
// the folder's inherited access rules: nothing to do there.
std::error_code narrow_permissions(const std::filesystem::path& path, std::filesystem::perms widest);

// What a name holds, the name itself examined (a link is not followed).
// `link`: a symbolic link, or on Windows any reparse point (a junction, a
// mount point; under Wine a Unix link): final_path tells where it leads.
enum class NameState { missing, present, link };
std::expected<NameState, std::error_code> name_state(const std::filesystem::path& path);

// The absolute path an existing file or folder resolves to, every link and
// junction on the way followed, named as the system names it (on Windows in
// the case the disk keeps). An error when nothing is there or a link cannot
// be followed (it dangles, or loops).
std::expected<std::filesystem::path, std::error_code> final_path(const std::filesystem::path& path);

// Removes a file, or a folder with everything in it; a link (on Windows also
// a junction) is removed itself, never what it leads to. Stops at the first
// failure; a missing path is fine.
std::error_code remove_tree(const std::filesystem::path& path);

// Creates the folder and every missing folder above it; an existing folder
// is fine, a file in the way is not.
std::error_code create_folders(const std::filesystem::path& folder);

}  // namespace ks::platform
