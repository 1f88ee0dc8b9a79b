#pragma once
// android/key.properties, the file the Gradle build reads its signing values
// from: its text as written (escaped so that java.util.Properties reads every
// value back exactly, also through the ISO-8859-1 stream Gradle's loader
// uses) and as read back. The one owner of that format.
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace ks {

using KeyPropertiesMap = std::map<std::string, std::string>;

// A value as written: backslashes doubled; characters outside printable
// ASCII, and spaces at either end, as \uXXXX (UTF-16 units).
std::string escape_key_property(std::string_view value);

// The four lines of android/key.properties.
std::string key_properties_text(std::string_view store_password, std::string_view key_password,
                                std::string_view alias, std::string_view store_file);

// android/key.properties as a map (later duplicates win), or nothing when the
// file cannot be read. Doubled backslashes and \uXXXX escapes in values are
// undone, so values written by key_properties_text read back whole.
std::optional<KeyPropertiesMap> read_key_properties(const std::filesystem::path& project);

}  // namespace ks
