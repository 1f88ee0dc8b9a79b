/*
 * Converts identity values between plain text and the notations of a C++ literal, Android string
 * resources, Xcode project and xcconfig files, and Windows resource scripts. The whole-file
 * functions take the full text, find settings by pattern and return either the values or a new
 * full text. Where a callback decides that a matched setting should stay, it returns the match
 * itself, so its quoting and spacing survive. No state is shared apart from compiled patterns, so
 * calls need no order, but an escaper and its decoder must change together or values stop reading
 * back.
 */
#include "project/identity_text.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <optional>

#include "util/ascii.h"
#include "util/regex.h"
#include "util/utf8.h"
#include "util/xml_escape.h"

namespace ks {
namespace {

// Readers and the replacer share this one pattern, so they agree on what counts as a bundle id.
// Group 1 is the value without its quotes; it is built on first use and kept.
const rx::Regex& bundle_id_setting() {
  static const auto setting = rx::Regex::fixed(R"re(PRODUCT_BUNDLE_IDENTIFIER = "?([^";]+)"?;)re");
  return setting;
}

// Surrogates, D800 to DFFF, are no characters by themselves and have no valid UTF-8 form.
bool is_scalar_value(std::uint32_t value) { return value <= 0x10FFFF && (value < 0xD800 || value > 0xDFFF); }

// Reads up to `count` code points after `pos` as a hexadecimal number (one
// leading "+" allowed, as the title reader always accepted); `pos` moves past
// what was taken either way.
std::optional<std::uint32_t> take_hex(std::string_view text, std::size_t& pos, std::size_t count) {
  // Counts characters rather than bytes, so a non-ASCII character among the supposed digits is
  // consumed whole and `pos` never stops inside its UTF-8 sequence.
  std::string digits;
  for (std::size_t i = 0; i < count && pos < text.size(); ++i) utf8::append(digits, utf8::next_code_point(text, pos));
  return read_hex_u32(digits);
}

// `pos` must not exceed the text's size, or the unsigned subtraction would wrap and the length
// check would pass.
bool is_exact_hex(std::string_view text, std::size_t pos, std::size_t count) {
  if (text.size() - pos < count) return false;
  for (std::size_t i = 0; i < count; ++i) {
    if (!is_ascii_hex_digit(text[pos + i])) return false;
  }
  return true;
}

// A \uXXXX escape that holds a high surrogate, followed by one holding a low
// surrogate: the character they encode together.
std::optional<char32_t> take_surrogate_pair(std::uint32_t high, std::string_view text, std::size_t& pos) {
  // `pos` moves only when a full pair is found; otherwise the caller goes on to read the second
  // escape by itself.
  if (high < 0xD800 || high > 0xDBFF || !text.substr(pos).starts_with("\\u") || !is_exact_hex(text, pos + 2, 4))
    return std::nullopt;
  std::size_t after = pos + 2;
  const auto low = take_hex(text, after, 4);
  if (!low || *low < 0xDC00 || *low > 0xDFFF) return std::nullopt;
  pos = after;
  // Each half carries ten bits. For D83D and DE00: 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
  return static_cast<char32_t>(0x10000 + ((high - 0xD800) << 10) + (*low - 0xDC00));
}

// A project.pbxproj string needs quotes unless it is made only of the
// characters Xcode writes bare.
bool needs_pbxproj_quotes(std::string_view text) {
  if (text.empty()) return true;
  for (const char c : text) {
    if (!is_ascii_letter(c) && !is_ascii_digit(c) && std::string_view("_$/:.-").find(c) == std::string_view::npos)
      return true;
  }
  return false;
}

// Drops each backslash and keeps the character after it, stepping over both at once so that an
// escaped backslash does not begin another escape. A lone backslash at the end stays.
std::string unescape_pbxproj_string(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size()) ++i;
    out += text[i];
  }
  return out;
}

// "//" would start a comment in Xcode's reading; an empty expansion between
// the slashes keeps both.
std::string escape_xcconfig_value(std::string_view value) {
  std::string out;
  for (std::size_t i = 0; i < value.size(); ++i) {
    out += value[i];
    // Each neighbouring pair is checked, so three slashes become "/$()/$()/" and a single or final
    // slash gets nothing.
    if (value[i] == '/' && i + 1 < value.size() && value[i + 1] == '/') out += "$()";
  }
  return out;
}

}  // namespace

std::string escape_window_title(std::string_view title) {
  std::string out;
  for (std::size_t pos = 0; pos < title.size();) {
    const char32_t c = utf8::next_code_point(title, pos);
    if (c == U'"') {
      out += "\\\"";
    } else if (c == U'\\') {
      out += "\\\\";
    } else if (c > 0x7F) {
      char escape[11];
      std::snprintf(escape, sizeof escape, c > 0xFFFF ? "\\U%08x" : "\\u%04x", static_cast<unsigned>(c));
      out += escape;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

std::string decode_backslash_escapes(std::string_view literal) {
  std::string out;
  std::size_t pos = 0;
  while (pos < literal.size()) {
    const char32_t c = utf8::next_code_point(literal, pos);
    if (c != U'\\') {
      utf8::append(out, c);
      continue;
    }
    if (pos >= literal.size()) break;  // a trailing backslash is dropped
    const char32_t kind = utf8::next_code_point(literal, pos);
    if (kind == U'u') {
      const auto unit = take_hex(literal, pos, 4);
      if (!unit) continue;
      // The pair is tried first because its first half alone is not a scalar value; an unpaired
      // surrogate falls through both branches and is dropped.
      if (const auto pair = take_surrogate_pair(*unit, literal, pos)) {
        utf8::append(out, *pair);
      } else if (is_scalar_value(*unit)) {
        utf8::append(out, static_cast<char32_t>(*unit));
      }
    } else if (kind == U'U' && is_exact_hex(literal, pos, 8)) {
      const auto value = take_hex(literal, pos, 8);
      if (value && is_scalar_value(*value)) utf8::append(out, static_cast<char32_t>(*value));
    } else {
      utf8::append(out, kind);
    }
  }
  return out;
}

// The backslashes go in before the XML escaping because a reader undoes the XML layer first.
// `@it's` becomes `\@it\'s` before that layer is added.
std::string escape_android_string(std::string_view value) {
  std::string escaped;
  if (value.starts_with('@') || value.starts_with('?')) escaped += '\\';
  for (const char c : value) {
    if (c == '\\' || c == '\'' || c == '"') escaped += '\\';
    escaped += c;
  }
  return xml_escape(escaped);
}

std::string unescape_android_string(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Only the five characters that the writer escapes lose their backslash; in a sequence such as
    // \n both characters stay.
    const bool escapes_next = text[i] == '\\' && i + 1 < text.size() &&
                              std::string_view("\\'\"@?").find(text[i + 1]) != std::string_view::npos;
    if (escapes_next) ++i;
    out += text[i];
  }
  return out;
}

// Working byte by byte is enough, since no byte of a multi-byte UTF-8 character equals a quote or
// backslash.
std::string escape_pbxproj_string(std::string_view text) {
  std::string out;
  for (const char c : text) {
    if (c == '\\' || c == '"') out += '\\';
    out += c;
  }
  return out;
}

bool refers_to_build_setting(std::string_view text) {
  // At least one character is required between the brackets, so the empty expansion "$()" that
  // xcconfig values use between slashes does not count as a reference.
  static const auto reference = rx::Regex::fixed(R"re(\$\([^)]+\)|\$\{[^}]+\})re");
  return reference.matches(text);
}

std::string rename_test_host(std::string_view text, std::string_view old_name, std::string_view new_name) {
  // The quoted form takes a backslash together with its next character, so an escaped quote does
  // not end the value. Group 1 is the setting's start, group 2 the value with any quotes.
  static const auto setting = rx::Regex::fixed(R"re((TEST_HOST = )("(?:[^"\\]|\\.)*"|[^";\s]+);)re");
  // The older templates name the executable's folder, the current ones the
  // build setting that holds it.
  const auto executable_paths = [](std::string_view name) {
    const std::string app = "/" + std::string(name) + ".app/";
    return std::array{app + "Contents/MacOS/" + std::string(name),
                      app + "$(BUNDLE_EXECUTABLE_FOLDER_PATH)/" + std::string(name)};
  };
  const auto old_paths = executable_paths(old_name);
  const auto new_paths = executable_paths(new_name);
  // Names are escaped because a dot or bracket in one would otherwise act as pattern syntax.
  const auto old_path = rx::Regex::fixed(rx::escape(old_paths[0]) + "|" + rx::escape(old_paths[1]));
  return setting.replace_all(text, [&](const rx::Match& m) {
    const std::string_view written = *m.group(text, 2);
    const bool quoted = written.starts_with('"');
    // The search runs on the decoded value, since a name containing a quote or backslash looks
    // different in its escaped form.
    const std::string value =
        quoted ? unescape_pbxproj_string(written.substr(1, written.size() - 2)) : std::string(written);
    const std::string renamed = old_path.replace_all(value, [&](const rx::Match& path) {
      // The replacement follows the form that matched, so a path using the build setting keeps
      // using it.
      return *path.group(value, 0) == old_paths[0] ? new_paths[0] : new_paths[1];
    });
    if (renamed == value) return std::string(*m.group(text, 0));
    // A bare value gains quotes when the new name calls for them, as one with a space does; a
    // quoted value never loses its own.
    const bool quote = quoted || needs_pbxproj_quotes(renamed);
    return std::string(*m.group(text, 1)) + (quote ? "\"" + escape_pbxproj_string(renamed) + "\"" : renamed) + ";";
  });
}

// The views point into `text`, which must outlive them. Repeated ids are kept, one for each
// setting found.
std::vector<std::string_view> pbxproj_bundle_ids(std::string_view text) {
  std::vector<std::string_view> ids;
  for (const rx::Match& m : bundle_id_setting().find_all(text)) ids.push_back(*m.group(text, 1));
  return ids;
}

std::vector<std::string> pbxproj_extension_ids(std::string_view text, std::string_view app_id) {
  static const auto settings = rx::Regex::fixed(R"re(buildSettings = \{([^}]*)\})re");
  static const auto info_plist = rx::Regex::fixed(R"re(INFOPLIST_FILE = "?([^";]*)"?;)re");
  std::vector<std::string> ids;
  // An empty id would be a prefix of every value.
  if (app_id.empty()) return ids;
  for (const rx::Match& block : settings.find_all(text)) {
    const std::string_view body = *block.group(text, 1);
    const auto id = bundle_id_setting().find(body);
    if (!id) continue;
    const std::string_view value = *id->group(body, 1);
    // The size check also keeps the index in range. With "com.example.app",
    // "com.example.app.Share" passes, while "com.example.apple" has "l" where the dot must be.
    if (value.size() <= app_id.size() + 1 || !value.starts_with(app_id) || value[app_id.size()] != '.') continue;
    const auto plist = info_plist.find(body);
    // A block that names no Info.plist is passed over too, as nothing shows it to be an extension.
    if (!plist || plist->group(body, 1)->starts_with("Runner/") || value.ends_with("Tests")) continue;
    if (std::ranges::find(ids, value) == ids.end()) ids.emplace_back(value);
  }
  return ids;
}

std::string replace_pbxproj_bundle_id(std::string_view text, std::string_view old_id, std::string_view new_id) {
  if (old_id.empty()) return std::string(text);
  // The dot limits the match to whole components: replacing com.a by com.b turns com.a.Share into
  // com.b.Share and leaves com.ab alone.
  const std::string derived_prefix = std::string(old_id) + ".";
  return bundle_id_setting().replace_all(text, [&](const rx::Match& m) {
    const std::string_view id = *m.group(text, 1);
    if (id == old_id) return "PRODUCT_BUNDLE_IDENTIFIER = " + std::string(new_id) + ";";
    if (id.starts_with(derived_prefix))
      return "PRODUCT_BUNDLE_IDENTIFIER = " + std::string(new_id) + std::string(id.substr(old_id.size())) + ";";
    return std::string(*m.group(text, 0));
  });
}

std::string set_xcconfig_value(std::string_view text, std::string_view key, std::string_view value) {
  // The key enters the pattern unescaped, so it must contain no characters with a special meaning
  // there. (?m) makes ^ and $ match at each line.
  const auto line = rx::Regex::fixed("(?m)^" + std::string(key) + R"(\s*=.*$)");
  const std::string new_line = std::string(key) + " = " + escape_xcconfig_value(value);
  if (line.matches(text)) return line.replace_first(text, [&](const rx::Match&) { return new_line; });
  return std::string(utf8::trim_end(text)) + "\n" + new_line + "\n";
}

std::string decode_xcconfig_value(std::string_view value) {
  std::string out;
  for (std::size_t i = 0; i < value.size();) {
    // Checking the output rather than the input lets chains decode: "/$()/$()/" gives "///". An
    // empty expansion anywhere else is kept.
    const bool splits_slashes = value.substr(i).starts_with("$()/") && out.ends_with('/');
    if (splits_slashes) {
      i += 3;
      continue;
    }
    out += value[i++];
  }
  return out;
}

std::string set_rc_value(std::string_view text, std::string_view key, std::string_view value) {
  // The resource compiler reads backslash escapes in strings: a backslash is
  // doubled too, or a trailing one would swallow the closing quote.
  std::string escaped;
  for (const char c : value) {
    escaped += c;
    if (c == '"' || c == '\\') escaped += c;
  }
  // A doubled quote counts as part of the string, so a value written earlier is replaced up to its
  // real closing quote. The value `A "B"` is written as `"A ""B"""`.
  const auto string_value = rx::Regex::fixed(R"re((VALUE ")re" + std::string(key) + R"re(", )"(?:[^"]|"")*")re");
  return string_value.replace_all(
      text, [&](const rx::Match& m) { return std::string(*m.group(text, 1)) + "\"" + escaped + "\""; });
}

std::string read_rc_value(std::string_view text, std::string_view key) {
  const auto string_value = rx::Regex::fixed(R"re(VALUE ")re" + std::string(key) + R"re(", "((?:[^"]|"")*)")re");
  // A missing key and an empty string both give an empty result.
  const std::string captured = rx::regex_capture(string_value, text).value_or("");
  std::string out;
  for (std::size_t i = 0; i < captured.size(); ++i) {
    out += captured[i];
    const bool doubled =
        (captured[i] == '"' || captured[i] == '\\') && i + 1 < captured.size() && captured[i + 1] == captured[i];
    // Skipping the second of a pair keeps it from starting another: four backslashes give two, and
    // a single one stays.
    if (doubled) ++i;
  }
  return out;
}

}  // namespace ks
