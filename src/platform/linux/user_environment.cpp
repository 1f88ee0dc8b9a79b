/*
 * Keeps variables as lines of one text file. Nothing is cached: a get parses the whole file, and a
 * set parses it, changes the list in memory and writes the whole file back. One mutex orders the
 * threads of this process, and a set also holds a file lock while it works.
 */
#include "platform/user_environment.h"

#include <mutex>
#include <utility>
#include <vector>

#include "platform/file_lock.h"
#include "platform/files.h"
#include "platform/known_folders.h"

namespace ks::platform {
namespace {

namespace fs = std::filesystem;
using Variables = std::vector<std::pair<std::string, std::string>>;

// Without a roaming folder the file goes under the temporary folder, and without that either the
// path is relative to the current folder.
fs::path stand_in_file() {
  const auto roaming = known_folder(KnownFolder::roaming_app_data);
  return (roaming ? *roaming : temp_folder().value_or(fs::path())) / "ks-builder" / "user-environment";
}

// The stored variables; a missing file holds none.
std::expected<Variables, std::error_code> read_variables(const fs::path& file) {
  auto text = read_whole_file(file);
  if (!text) {
    if (text.error() == std::errc::no_such_file_or_directory) return Variables{};
    return std::unexpected(text.error());
  }
  Variables variables;
  std::string_view rest(*text);
  while (!rest.empty()) {
    const std::size_t end = rest.find('\n');
    const std::string_view line = rest.substr(0, end);
    // A last line without a line end gives npos: the line is then all that remains, and the empty
    // rest ends the loop.
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    // The first "=" splits the line, so "A=b=c" gives the name "A" and the value "b=c". A line
    // with no "=" or with an empty name is skipped, and the next set therefore drops it from the
    // file.
    if (const std::size_t equals = line.find('='); equals != std::string_view::npos && equals > 0) {
      variables.emplace_back(std::string(line.substr(0, equals)), std::string(line.substr(equals + 1)));
    }
  }
  return variables;
}

std::mutex& stand_in_mutex() {
  static std::mutex mutex;
  return mutex;
}

}  // namespace

std::expected<std::optional<std::string>, std::error_code> user_env_get(std::string_view name) {
  std::lock_guard lock(stand_in_mutex());
  auto variables = read_variables(stand_in_file());
  if (!variables) return std::unexpected(variables.error());
  for (auto& [stored, value] : *variables) {
    if (stored == name) return std::optional<std::string>(std::move(value));
  }
  return std::optional<std::string>();
}

std::expected<void, std::error_code> user_env_set(std::string_view name, std::string_view value) {
  // Checked before anything is touched, since a line break in a value would be read back as a
  // further line.
  if (!is_storable_user_variable(name, value))
    return std::unexpected(std::make_error_code(std::errc::invalid_argument));
  const fs::path file = stand_in_file();
  std::error_code made;
  // The folder must exist before the lock file can be made in it.
  fs::create_directories(file.parent_path(), made);
  if (made) return std::unexpected(made);
  std::lock_guard lock(stand_in_mutex());
  // Taken before the read and held until return, so that no other holder of this lock can change
  // the file between reading and replacing it.
  auto held = FileLock::acquire(fs::path(file) += ".lock");
  if (!held) return std::unexpected(held.error());
  auto variables = read_variables(file);
  if (!variables) return std::unexpected(variables.error());
  bool replaced = false;
  for (auto& [stored, stored_value] : *variables) {
    // Does not stop at the first match, so duplicate lines of a name all get the new value.
    if (stored == name) stored_value = value, replaced = true;
  }
  if (!replaced) variables->emplace_back(std::string(name), std::string(value));
  std::string text;
  for (const auto& [stored, stored_value] : *variables) text += stored + "=" + stored_value + "\n";
  return replace_file(file, text);
}

}  // namespace ks::platform
