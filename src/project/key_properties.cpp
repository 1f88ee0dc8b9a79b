#include "project/key_properties.h"

#include <algorithm>
#include <cstdio>
#include <system_error>

#include "project/identity_text.h"
#include "project/project_model.h"
#include "util/ascii.h"
#include "util/path_name.h"
#include "util/regex.h"
#include "util/text_lines.h"
#include "util/utf8.h"

namespace ks {
namespace {

void append_unit_escape(std::string& out, char32_t unit) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "\\u%04X", static_cast<unsigned>(unit));
  out += buffer;
}

void append_escaped_code_point(std::string& out, char32_t c) {
  if (c > 0xFFFF) {
    const char32_t offset = c - 0x10000;
    append_unit_escape(out, 0xD800 + (offset >> 10));
    append_unit_escape(out, 0xDC00 + (offset & 0x3FF));
  } else {
    append_unit_escape(out, c);
  }
}

bool is_hex4(std::string_view text) { return text.size() == 4 && std::ranges::all_of(text, is_ascii_hex_digit); }

// Doubled backslashes made single, left to right, and \uXXXX escapes decoded
// (the form that keeps the file readable as ISO-8859-1 by Gradle's loader).
std::string unescape_key_property(std::string_view value) {
  std::string out;
  for (std::size_t i = 0; i < value.size(); ++i) {
    const std::string_view rest = value.substr(i);
    if (rest.starts_with("\\\\")) {
      out += '\\';
      ++i;
    } else if (rest.starts_with("\\u") && is_hex4(rest.substr(2, 4))) {
      // Two escapes in a row may be one surrogate pair, which the decoder
      // joins.
      const bool pair = rest.substr(6).starts_with("\\u") && is_hex4(rest.substr(8, 4));
      const std::size_t length = pair ? 12 : 6;
      out += decode_backslash_escapes(rest.substr(0, length));
      i += length - 1;
    } else {
      out += value[i];
    }
  }
  return out;
}

}  // namespace

std::string escape_key_property(std::string_view value) {
  // Properties.load drops spaces that begin a value, and the project reader
  // trims both ends: such spaces are written escaped.
  const std::size_t first_kept = value.find_first_not_of(' ');
  const std::size_t last_kept = value.find_last_not_of(' ');
  std::string out;
  std::size_t pos = 0;
  while (pos < value.size()) {
    const std::size_t at = pos;
    const char32_t c = utf8::next_code_point(value, pos);
    const bool edge_space = c == ' ' && (first_kept == std::string_view::npos || at < first_kept || at > last_kept);
    if (c == '\\') {
      out += "\\\\";
    } else if (c < 0x20 || c > 0x7E || edge_space) {
      append_escaped_code_point(out, c);
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

std::string key_properties_text(std::string_view store_password, std::string_view key_password, std::string_view alias,
                                std::string_view store_file) {
  return "storePassword=" + escape_key_property(store_password) + "\nkeyPassword=" + escape_key_property(key_password) +
         "\nkeyAlias=" + escape_key_property(alias) + "\nstoreFile=" + escape_key_property(store_file) + "\n";
}

std::string gradle_key_properties_file(std::string_view gradle_text) {
  // Gradle's file() resolves against the module's folder (android/app),
  // rootProject.file() against the root project's (android).
  static const auto loaded_file =
      rx::Regex::fixed(R"re((rootProject\.)?file\(\s*["']([^"'$\n]+\.properties)["']\s*\))re");
  for (const rx::Match& match : loaded_file.find_all(gradle_text)) {
    const std::string_view name = *match.group(gradle_text, 2);
    const auto file = path_from_text(name);
    if (!file || file->filename() == "local.properties") continue;
    const auto base = path_from_name(match.group(gradle_text, 1) ? "android" : "android/app");
    const std::u8string normal = (base / *file).lexically_normal().generic_u8string();
    return std::string(normal.begin(), normal.end());
  }
  return std::string(kKeyPropertiesFile);
}

std::string key_properties_file(const std::filesystem::path& project) {
  const auto gradle = find_gradle_file(project);
  if (!gradle) return std::string(kKeyPropertiesFile);
  return gradle_key_properties_file(read_utf8_file(gradle->path).value_or(""));
}

std::optional<KeyPropertiesMap> read_properties_file(const std::filesystem::path& file) {
  const auto text = read_utf8_file(file);
  if (!text) return std::nullopt;
  KeyPropertiesMap properties;
  for (const std::string_view raw_line : split_lines(*text)) {
    const std::string_view line = utf8::trim(raw_line);
    const auto equals = line.find('=');
    if (line.empty() || line.starts_with('#') || equals == std::string_view::npos) continue;
    properties[std::string(utf8::trim(line.substr(0, equals)))] =
        unescape_key_property(utf8::trim(line.substr(equals + 1)));
  }
  return properties;
}

std::optional<KeyPropertiesMap> read_key_properties(const std::filesystem::path& project) {
  const auto file = path_from_text(key_properties_file(project));
  if (!file) return std::nullopt;
  return read_properties_file(project / *file);
}

std::vector<std::filesystem::path> gradle_scripts(const std::filesystem::path& project) {
  std::vector<std::filesystem::path> scripts;
  for (const std::string_view name :
       {"android/app/build.gradle.kts", "android/app/build.gradle", "android/build.gradle.kts", "android/build.gradle",
        "android/settings.gradle.kts", "android/settings.gradle"}) {
    std::error_code ec;
    std::filesystem::path script = project / path_from_name(name);
    if (std::filesystem::is_regular_file(script, ec)) scripts.push_back(std::move(script));
  }
  return scripts;
}

std::vector<std::filesystem::path> gradle_loaded_properties_files(const std::filesystem::path& project) {
  // A quoted "….properties", less a variable that begins it ("${rootDir}/").
  static const auto named_file = rx::Regex::fixed(R"re(["'](?:\$\{?\w+\}?/)?([^"'$\n]*\.properties)["'])re");
  std::vector<std::filesystem::path> files;
  for (const std::filesystem::path& script : gradle_scripts(project)) {
    const std::string text = read_utf8_file(script).value_or("");
    for (const rx::Match& match : named_file.find_all(text)) {
      const auto name = path_from_text(*match.group(text, 1));
      if (!name) continue;
      for (const std::filesystem::path& base : {script.parent_path(), project / "android", project}) {
        std::filesystem::path file = (base / *name).lexically_normal();
        std::error_code ec;
        if (std::filesystem::is_regular_file(file, ec) && std::ranges::find(files, file) == files.end()) {
          files.push_back(std::move(file));
        }
      }
    }
  }
  return files;
}

std::vector<std::string> gradle_signing_password_literals(const std::filesystem::path& project) {
  // storePassword "x", keyPassword 'x', storePassword = "x"; a double-quoted
  // text holding "$" is a template, not the password itself.
  static const auto literal = rx::Regex::fixed(R"re(\b(?:store|key)Password\s*(?:=\s*)?(?:"([^"\n]*)"|'([^'\n]*)'))re");
  std::vector<std::string> passwords;
  for (const std::filesystem::path& script : gradle_scripts(project)) {
    const std::string text = read_utf8_file(script).value_or("");
    for (const rx::Match& match : literal.find_all(text)) {
      if (const auto single = match.group(text, 2)) {
        passwords.emplace_back(*single);
      } else if (const std::string_view value = *match.group(text, 1); !value.contains('$')) {
        passwords.emplace_back(value);
      }
    }
  }
  return passwords;
}

}  // namespace ks
