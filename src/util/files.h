#pragma once
// Whole-file reads and atomic whole-file writes, and quiet clean-up.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace ks {

// Writes a whole file after creating its folders. The new contents replace
// the old ones atomically (a temporary file beside it, then a rename), so a
// reader never sees a half-written file. A folder, a FIFO or device, or a
// file the user may not write is refused, never replaced (platform::replace_file).
// Messages: "创建目录失败 " + folder + ": " + error, "写入失败 " + path + ": " + error.
std::expected<void, std::string> write_file(const std::filesystem::path& path, std::string_view bytes);

// Why try_write_file failed: making the file's folder (`where` is that
// folder) or writing the file (`where` is the file).
struct WriteFileFailure {
  enum class Step { make_folder, write } step;
  std::filesystem::path where;
  std::error_code error;
};

// write_file for callers whose messages name the failure differently: the
// same steps, the failure reported as the step and the system's error.
std::expected<void, WriteFileFailure> try_write_file(const std::filesystem::path& path, std::string_view bytes);

// Reads a whole regular file; nothing for a folder, a missing or unreadable
// file, or one of more than `max_bytes`.
std::expected<std::string, std::error_code> read_file(const std::filesystem::path& path,
                                                      std::size_t max_bytes = SIZE_MAX);

// Whether the path names an existing regular file or folder (links followed);
// a path whose attributes cannot be read counts as neither.
bool is_existing_file(const std::filesystem::path& path);
bool is_existing_folder(const std::filesystem::path& path);

// Removes a file or a whole folder tree (a link itself, not what it points
// to), ignoring a missing path and any failure: for clean-up after a step,
// where nothing better can be done about what is left.
void remove_quietly(const std::filesystem::path& path);

}  // namespace ks
