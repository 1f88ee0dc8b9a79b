#pragma once
// Small text, file and error helpers shared by every area.
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace ks {

// Splits a user-typed argument text at Unicode white space; double quotes and
// apostrophes group, there is no escape character, an unclosed quote runs to
// the end, "" gives one empty argument.
std::vector<std::string> split_args(std::string_view text);

// & < > " escaped in that order (the apostrophe is kept).
std::string xml_escape(std::string_view text);
// &lt; &gt; &quot; &apos; then &amp; last (one level); numeric references kept.
std::string xml_unescape(std::string_view text);

// The path relative to `base` with "/" separators when `base` is a leading
// part of it (component-wise; "\" and "/" both separate; drive letters compare
// without case), else the whole path with "/" separators. Pure text logic, so
// Windows-shaped paths behave the same on every system.
std::string to_slash(std::string_view base, std::string_view path);
std::string to_slash(const std::filesystem::path& base, const std::filesystem::path& path);

// A path as displayed text (ill-formed UTF-8 shown as U+FFFD).
std::string display_path(const std::filesystem::path& path);

// The path named by a UTF-8 text, such as a path argument from the interface
// (the system's code page plays no part, also on Windows).
std::filesystem::path path_from_text(std::string_view text);

// Writes a whole file after creating its folders. The new contents replace
// the old ones atomically (a temporary file beside it, then a rename), so a
// reader never sees a half-written file.
// Messages: "创建目录失败 " + folder + ": " + error, "写入失败 " + path + ": " + error.
std::expected<void, std::string> write_file(const std::filesystem::path& path, std::string_view bytes);

// Reads a whole regular file; nothing for a folder, a missing or unreadable file.
std::expected<std::string, std::error_code> read_file(const std::filesystem::path& path);

// "data:" + MIME + ";base64," + Base64 of the file, or nothing when the file
// cannot be read or its name has no extension.
std::optional<std::string> image_data_url(const std::filesystem::path& path);

// Standard Base64 with padding and no line breaks.
std::string base64_encode(std::string_view bytes);

// The display text of a system error: the system's message, then
// " (os error N)".
std::string os_error_text(const std::error_code& error);

// context + ": " + the error's display text.
std::string error_context(std::string_view context, const std::error_code& error);
std::string error_context(std::string_view context, std::string_view error_text);

// Passes a value through, or turns its error into error_context's message.
template <class T>
std::expected<T, std::string> with_context(std::expected<T, std::error_code> outcome, std::string_view context) {
  if (outcome) return std::move(*outcome);
  return std::unexpected(error_context(context, outcome.error()));
}

}  // namespace ks
