#include "project/key_properties.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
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

// A properties file a Gradle script opens: where its name stands in the
// text, and the file relative to the project with "/" separators.
struct LoadedFile {
  std::size_t position = 0;
  std::string file;
};

// The module a script's file(), projectDir and plain applied names stand
// below: the app module's, also in the scripts it applies.
constexpr std::string_view kAppModule = "android/app";

// The folder, relative to the project, that a Gradle folder expression
// stands for: rootDir and the root project's folder are android/, the
// module's (file(), projectDir) `module`; each parentFile one up.
std::string gradle_folder(std::string_view expression, std::string_view module) {
  std::string folder = expression.contains("root") ? "android" : std::string(module);
  for (std::size_t at = expression.find("arentFile"); at != std::string_view::npos;
       at = expression.find("arentFile", at + 1)) {
    folder += "/..";
  }
  return folder;
}

std::size_t line_start(std::string_view text, std::size_t position) {
  const std::size_t newline = position == 0 ? std::string_view::npos : text.rfind('\n', position - 1);
  return newline == std::string_view::npos ? 0 : newline + 1;
}

// Where the statement beginning at `begin` ends: at its line's end, unless a
// parenthesis or brace opened in it is still open there.
std::size_t statement_end(std::string_view text, std::size_t begin) {
  std::size_t depth = 0;
  for (std::size_t i = begin; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '(' || c == '{') {
      ++depth;
    } else if ((c == ')' || c == '}') && depth > 0) {
      --depth;
    } else if (c == '\n' && depth == 0) {
      return i;
    }
  }
  return text.size();
}

// The line that opens the innermost brace block around `position`, up to
// its brace (`f.withReader('UTF-8') { reader ->`); empty at the top level.
std::string_view enclosing_block_opener(std::string_view text, std::size_t position) {
  std::size_t depth = 0;
  for (std::size_t i = position; i-- > 0;) {
    if (text[i] == '}') {
      ++depth;
    } else if (text[i] == '{') {
      if (depth == 0) return text.substr(line_start(text, i), i - line_start(text, i));
      --depth;
    }
  }
  return {};
}

bool contains_word(std::string_view text, std::string_view word) {
  const auto whole_word = rx::Regex::compile(R"re(\b)re" + rx::escape(word) + R"re(\b)re");
  return whole_word && whole_word->matches(text);
}

// `name` below `folder` (the project's "android/app"), made plain, with "/"
// separators: relative to the project, or beginning with ".." or a root
// when it leaves it; nothing when it is no path.
std::optional<std::string> gradle_path(std::string_view folder, std::string_view name) {
  const auto file = path_from_text(name);
  if (!file) return std::nullopt;
  const std::u8string normal = (path_from_name(folder) / *file).lexically_normal().generic_u8string();
  return std::string(normal.begin(), normal.end());
}

bool inside_project(std::string_view file) {
  const auto path = path_from_text(file);
  return path && !path->has_root_path() && !file.empty() && !file.starts_with("..");
}

bool properties_name(std::string_view file) { return file.ends_with(".properties"); }

// Every file other than local.properties the script names as Gradle
// resolves it, whatever its name, in the order of the text:
// rootProject.file('…') and file('…'), new File(rootProject.projectDir.parentFile, '…')
// and "${rootDir}/…" (in Kotlin the same without `new`); `module` is the
// folder of the module the script is applied to.
std::vector<LoadedFile> loaded_files(std::string_view text, std::string_view module = kAppModule) {
  static const auto by_file = rx::Regex::fixed(R"re((rootProject\.)?file\(\s*["']([^"'$\n]+)["']\s*\))re");
  static const auto in_folder = rx::Regex::fixed(
      R"re(\bFile\(\s*((?:project\.|rootProject\.)?(?:rootDir|projectDir)(?:\.parentFile|\.getParentFile\(\))*)\s*,)re"
      R"re(\s*["']([^"'$\n]+)["'])re");
  static const auto after_folder = rx::Regex::fixed(
      R"re(["']\$\{?((?:project\.|rootProject\.)?(?:rootDir|projectDir)(?:\.parentFile)*)\}?/([^"'$\n]+)["'])re");
  std::vector<LoadedFile> loads;
  for (const rx::Regex* form : {&by_file, &in_folder, &after_folder}) {
    for (const rx::Match& match : form->find_all(text)) {
      const std::string folder = gradle_folder(match.group(text, 1).value_or(""), module);
      auto file = gradle_path(folder, *match.group(text, 2));
      if (!file || file->ends_with("/local.properties")) continue;
      loads.push_back({match.begin(), std::move(*file)});
    }
  }
  std::ranges::sort(loads, {}, &LoadedFile::position);
  return loads;
}

// The scripts the text applies (apply from: '…', apply(from = "…")),
// relative to the project, in the order of the text: a file named below a
// Gradle folder, or a plain relative name below `module`. Scripts outside
// the project (the Flutter SDK's "$flutterRoot/…") and addresses are passed over.
std::vector<std::string> applied_scripts(std::string_view text, std::string_view module) {
  static const auto apply = rx::Regex::fixed(R"re(\bapply\s*\(?\s*from\s*[:=]\s*([^\n]*))re");
  static const auto plain_name = rx::Regex::fixed(R"re(^["']([^"'$:\n]+)["'])re");
  std::vector<std::string> scripts;
  for (const rx::Match& match : apply.find_all(text)) {
    const std::string_view target = *match.group(text, 1);
    std::optional<std::string> script;
    if (const auto named = loaded_files(target, module); !named.empty()) {
      script = named.front().file;
    } else if (const auto name = rx::regex_capture(plain_name, target)) {
      script = gradle_path(module, *name);
    }
    if (script && inside_project(*script) && std::ranges::find(scripts, *script) == scripts.end())
      scripts.push_back(std::move(*script));
  }
  return scripts;
}

// The variable a line assigns the file it names to, up to where the name
// stands: `def f = rootProject.file(`, `val f: File = File(`.
std::optional<std::string> assigned_variable(std::string_view line_before_name) {
  static const auto assignment = rx::Regex::fixed(R"re(^\s*(?:\w+\s+)*(\w+)\s*(?::\s*[\w.?]+\s*)?=[^=])re");
  return rx::regex_capture(assignment, line_before_name);
}

// The properties objects the signingConfigs block takes values from:
// p['storePassword'], p["keyAlias"] as String, p.getProperty("storeFile").
std::vector<std::string> signing_property_variables(std::string_view text) {
  static const auto block = rx::Regex::fixed(R"re(\bsigningConfigs\s*\{)re");
  static const auto value = rx::Regex::fixed(R"re(\b(\w+)\s*(?:\[\s*["']|\.getProperty\(|\.get\(\s*["']))re");
  std::vector<std::string> variables;
  for (const rx::Match& opening : block.find_all(text)) {
    const std::size_t open = opening.end() - 1;
    const std::string_view body = text.substr(open, statement_end(text, open) - open);
    for (const rx::Match& read : value.find_all(body)) {
      std::string variable(*read.group(body, 1));
      if (std::ranges::find(variables, variable) == variables.end()) variables.push_back(std::move(variable));
    }
  }
  return variables;
}

// The file `variable` is loaded from: named in its definition (`val p =
// Properties().apply { load(…) }`) or in a `p.load(…)` statement (else in
// the line opening the block it stands in: `f.withReader('UTF-8') { r ->
// p.load(r) }`), itself or through a variable holding it.
std::optional<std::string> file_loaded_into(std::string_view text, std::string_view variable,
                                            const std::vector<LoadedFile>& loads) {
  const std::string name = rx::escape(variable);
  const auto definition = rx::Regex::compile(R"re(\b(?:def|val|var)\s+)re" + name + R"re(\b)re");
  const auto load = rx::Regex::compile(R"re(\b)re" + name + R"re(\s*\.\s*load\s*\()re");
  if (!definition || !load) return std::nullopt;
  std::vector<std::pair<std::size_t, std::size_t>> regions;
  for (const rx::Match& match : definition->find_all(text)) {
    regions.emplace_back(match.begin(), statement_end(text, match.begin()));
  }
  for (const rx::Match& match : load->find_all(text)) {
    const std::size_t start = line_start(text, match.begin());
    regions.emplace_back(start, statement_end(text, start));
    const std::string_view opener = enclosing_block_opener(text, match.begin());
    if (opener.empty()) continue;
    const auto opener_start = static_cast<std::size_t>(opener.data() - text.data());
    regions.emplace_back(opener_start, opener_start + opener.size());
  }
  std::vector<std::pair<std::string, std::string>> file_variables;
  for (const LoadedFile& loaded : loads) {
    const std::size_t start = line_start(text, loaded.position);
    if (auto assigned = assigned_variable(text.substr(start, loaded.position - start))) {
      file_variables.emplace_back(std::move(*assigned), loaded.file);
    }
  }
  for (const auto& [begin, end] : regions) {
    for (const LoadedFile& loaded : loads) {
      if (loaded.position >= begin && loaded.position < end) return loaded.file;
    }
    for (const auto& [file_variable, file] : file_variables) {
      if (file_variable != variable && contains_word(text.substr(begin, end - begin), file_variable)) return file;
    }
  }
  return std::nullopt;
}

// The literal values of storePassword and keyPassword (and keyAlias, when
// asked): storePassword "x", keyPassword 'x', storePassword = "x"; a
// double-quoted text holding "$" is a template, not the value itself.
std::vector<std::string> signing_literals(std::string_view text, bool with_alias) {
  static const auto literal =
      rx::Regex::fixed(R"re(\b(?:store|key)(Password|Alias)\s*(?:=\s*)?(?:"([^"\n]*)"|'([^'\n]*)'))re");
  std::vector<std::string> values;
  for (const rx::Match& match : literal.find_all(text)) {
    if (!with_alias && *match.group(text, 1) == "Alias") continue;
    if (const auto single = match.group(text, 3)) {
      values.emplace_back(*single);
    } else if (const std::string_view value = *match.group(text, 2); !value.contains('$')) {
      values.emplace_back(value);
    }
  }
  return values;
}

// The existing scripts inside the project that the text applies, and
// those they apply in turn, each once (so a script applying itself ends).
std::vector<std::filesystem::path> scripts_applied_by(const std::filesystem::path& project, std::string_view text,
                                                      std::string_view module) {
  std::vector<std::filesystem::path> scripts;
  std::vector<std::string> pending = applied_scripts(text, module);
  while (!pending.empty()) {
    std::filesystem::path script = project / path_from_name(pending.front());
    pending.erase(pending.begin());
    std::error_code ec;
    if (!std::filesystem::is_regular_file(script, ec) || std::ranges::find(scripts, script) != scripts.end()) continue;
    std::ranges::move(applied_scripts(read_utf8_file(script).value_or(""), module), std::back_inserter(pending));
    scripts.push_back(std::move(script));
  }
  return scripts;
}

bool holds_signing_keys(const std::filesystem::path& file) {
  const auto properties = read_properties_file(file);
  return properties && (properties->contains("storeFile") || properties->contains("storePassword") ||
                        properties->contains("keyAlias"));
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

std::string gradle_key_properties_file(std::string_view gradle_text, const std::filesystem::path& project) {
  std::string text(gradle_text);
  if (!project.empty()) {
    for (const std::filesystem::path& script : scripts_applied_by(project, gradle_text, kAppModule)) {
      text += "\n" + read_utf8_file(script).value_or("");
    }
  }
  const std::vector<LoadedFile> loads = loaded_files(text);
  // A file of any name read into the properties signingConfigs reads; else a
  // loaded properties file.
  for (const std::string& variable : signing_property_variables(text)) {
    if (auto file = file_loaded_into(text, variable, loads)) return *file;
  }
  std::vector<std::string> properties_files;
  for (const LoadedFile& load : loads) {
    if (properties_name(load.file)) properties_files.push_back(load.file);
  }
  if (properties_files.empty()) return std::string(kKeyPropertiesFile);
  if (!project.empty()) {
    for (const std::string& file : properties_files) {
      if (holds_signing_keys(project / path_from_name(file))) return file;
    }
  }
  return properties_files.front();
}

std::string key_properties_file(const std::filesystem::path& project) {
  const auto gradle = find_gradle_file(project);
  if (!gradle) return std::string(kKeyPropertiesFile);
  return gradle_key_properties_file(read_utf8_file(gradle->path).value_or(""), project);
}

std::vector<std::filesystem::path> gradle_applied_scripts(const std::filesystem::path& project) {
  std::vector<std::filesystem::path> scripts;
  for (const std::filesystem::path& script : gradle_scripts(project)) {
    const bool app = script.parent_path().filename() == "app";
    for (std::filesystem::path& applied :
         scripts_applied_by(project, read_utf8_file(script).value_or(""), app ? kAppModule : "android")) {
      if (std::ranges::find(scripts, applied) == scripts.end()) scripts.push_back(std::move(applied));
    }
  }
  return scripts;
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
  std::vector<std::string> passwords;
  for (const std::filesystem::path& script : gradle_scripts(project)) {
    std::ranges::move(signing_literals(read_utf8_file(script).value_or(""), false), std::back_inserter(passwords));
  }
  return passwords;
}

std::vector<std::string> gradle_signing_literals(std::string_view gradle_text) {
  return signing_literals(gradle_text, true);
}

}  // namespace ks
