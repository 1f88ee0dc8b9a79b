#include "ai/secret_masking.h"

#include "util/ascii.h"
#include "util/regex.h"

namespace ks::ai {
namespace {

constexpr std::string_view kMask = "***";

bool is_quote(char c) { return c == '"' || c == '\''; }
bool is_blank(char c) { return c == ' ' || c == '\t'; }
bool is_define_name_char(char c) { return is_ascii_letter(c) || is_ascii_digit(c) || c == '_' || c == '.' || c == '-'; }

// Where a define's value that starts at `value` ends: before the blanks (and
// quotes) in front of the next --dart-define on the line, else at its end.
std::size_t define_value_end(std::string_view line, std::size_t value) {
  std::size_t end = line.find("--dart-define", value);
  if (end == std::string_view::npos) return line.size();
  while (end > value && is_quote(line[end - 1])) --end;
  while (end > value && is_blank(line[end - 1])) --end;
  return end;
}

std::string mask_dart_defines(std::string_view line) {
  static const rx::Regex kOption = rx::Regex::fixed(R"(--dart-define(-from-file)?(?:=|[ \t]+)(["']?))");
  std::string out;
  std::size_t from = 0;
  while (const auto match = kOption.find(line, from)) {
    const bool from_file = match->group(line, 1).has_value();
    const std::string_view quote = match->group(line, 2).value_or("");
    const char opener = !quote.empty()                                       ? quote[0]
                        : match->begin() > 0 && is_quote(line[match->begin() - 1]) ? line[match->begin() - 1]
                                                                                   : '\0';
    std::size_t value = match->end();
    bool named = false;
    if (!from_file) {
      std::size_t name_end = value;
      while (name_end < line.size() && is_define_name_char(line[name_end])) ++name_end;
      named = name_end > value && name_end < line.size() && line[name_end] == '=';
      if (named) value = name_end + 1;
    }
    std::size_t end = define_value_end(line, value);
    if (end > value && opener != '\0' && line[end - 1] == opener) --end;  // the closing quote stays
    out.append(line.substr(from, value - from));
    if (named || end > value) out.append(kMask);
    from = end;
  }
  return out.append(line.substr(from));
}

// Replaces group 2 of every match by the mask, keeping group 1.
std::string mask_group(const rx::Regex& regex, std::string_view text) {
  return regex.replace_all(text, [&](const rx::Match& match) {
    return std::string(match.group(text, 1).value_or("")) + std::string(kMask) +
           std::string(match.group(text, 3).value_or(""));
  });
}

std::string mask_line(std::string_view line) {
  // The defines flutter encodes for Gradle (-Pdart-defines=) and Xcode (DART_DEFINES=).
  static const rx::Regex kEncoded = rx::Regex::fixed(R"((?i)(dart[-_]defines=)([^\s"']*)())");
  // A line of a --dart-define-from-file file that flutter could not read.
  static const rx::Regex kEchoed =
      rx::Regex::fixed(R"((Invalid property line: |Multi-line value is not supported: )(.*)())");
  static const rx::Regex kUserInfo = rx::Regex::fixed(R"((?i)\b([a-z][a-z0-9+.-]*://)([^\s/@'"]+)(@))");
  std::string out = mask_dart_defines(line);
  for (const rx::Regex* regex : {&kEncoded, &kEchoed, &kUserInfo}) out = mask_group(*regex, out);
  return out;
}

}  // namespace

std::string mask_secrets(std::string_view text) {
  std::string out;
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find_first_of("\r\n", start);
    if (end == std::string_view::npos) end = text.size();
    out += mask_line(text.substr(start, end - start));
    if (end < text.size()) out.push_back(text[end++]);
    start = end;
  }
  return out;
}

}  // namespace ks::ai
