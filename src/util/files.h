#pragma once
// Whole-file reads and atomic whole-file writes, and quiet clean-up.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace ks {

// How a whole-file write is confined.
struct WriteOptions {
  // A folder the write must stay inside (a project's): the file and every
  // folder on its way, links followed, must resolve inside it, else the write
  // is refused with outside_folder_error() and nothing is written or made. A
  // link that stays inside is followed.
  std::optional<std::filesystem::path> inside;
  // For secrets: the widest permission bits of the file (platform::replace_file).
  std::optional<std::filesystem::perms> widest_mode;
};

// Readable and writable by the user only, for secrets at rest.
inline constexpr auto kOwnerOnly = std::filesystem::perms::owner_read | std::filesystem::perms::owner_write;

// Writes a whole file after creating its folders. The new contents replace
// the old ones atomically (a temporary file beside it, then a rename), so a
// reader never sees a half-written file. A folder, a FIFO or device, or a
// file the user may not write is refused, never replaced (platform::replace_file).
// Messages: "创建目录失败 " + folder + ": " + error, "写入失败 " + path + ": " + error,
// the path shown with the system's separators (on Windows "\\" throughout,
// also where a caller joined names with "/").
std::expected<void, std::string> write_file(const std::filesystem::path& path, std::string_view bytes,
                                            const WriteOptions& options = {});

// Why try_write_file failed: making the file's folder (`where` is that
// folder) or writing the file (`where` is the file; also a file outside the
// folder it must stay in).
struct WriteFileFailure {
  enum class Step { make_folder, write } step;
  std::filesystem::path where;
  std::error_code error;
};

// write_file for callers whose messages name the failure differently: the
// same steps, the failure reported as the step and the system's error.
std::expected<void, WriteFileFailure> try_write_file(const std::filesystem::path& path, std::string_view bytes,
                                                     const WriteOptions& options = {});

// The check of options.inside that write_file makes before it writes, alone:
// for a caller that checks every file of a set before it writes any. Error:
// write_file's message for the refused path.
std::expected<void, std::string> check_write_confinement(const std::filesystem::path& path,
                                                         const WriteOptions& options);

// The error of a path that resolves outside the folder it must stay in; its
// text is "路径指向项目文件夹之外".
std::error_code outside_folder_error();

// Whether `path`, spelled as `folder` followed by names (no ".."), resolves
// inside `folder` at every step: each existing part with its links followed,
// the missing rest as new names there. outside_folder_error() when not, or
// the error of a part that cannot be examined.
std::expected<void, std::error_code> check_inside_folder(const std::filesystem::path& folder,
                                                         const std::filesystem::path& path);

// Removes a file (a link itself, not its target) when its folder resolves
// inside `folder`; every error is ignored.
void remove_file_inside(const std::filesystem::path& folder, const std::filesystem::path& path);

// Reads a whole regular file; nothing for a folder, a missing or unreadable
// file, or one of more than `max_bytes`.
std::expected<std::string, std::error_code> read_file(const std::filesystem::path& path,
                                                      std::size_t max_bytes = SIZE_MAX);

// Whether the path names an existing regular file or folder (links followed);
// a path whose attributes cannot be read counts as neither.
bool is_existing_file(const std::filesystem::path& path);
bool is_existing_folder(const std::filesystem::path& path);

// The user's temporary folder (platform::temp_folder), or the message
// "无法取得临时文件夹: " + the system's error, for the callers that must not
// fall back to the working folder.
std::expected<std::filesystem::path, std::string> temporary_folder();

// Removes a file or a whole folder tree (a link itself, not what it points
// to), ignoring a missing path and any failure: for clean-up after a step,
// where nothing better can be done about what is left.
void remove_quietly(const std::filesystem::path& path);

}  // namespace ks
