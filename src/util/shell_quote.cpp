#include "util/shell_quote.h"

#include "util/ascii.h"

namespace ks {
namespace {

bool is_safe_character(char c) {
  static constexpr std::string_view kSafe = "-_=./:,+@";
  return is_ascii_letter(c) || is_ascii_digit(c) || kSafe.find(c) != std::string_view::npos;
}

// Whether the shell would take the word for an assignment: a name of
// letters, digits and "_" (not beginning with a digit) before its first "=".
bool reads_as_assignment(std::string_view word) {
  const std::size_t equals = word.find('=');
  if (equals == std::string_view::npos || equals == 0 || is_ascii_digit(word[0])) return false;
  for (const char c : word.substr(0, equals)) {
    if (!is_ascii_letter(c) && !is_ascii_digit(c) && c != '_') return false;
  }
  return true;
}

bool is_safe_word(std::string_view word) {
  if (word.empty() || word.starts_with('=') || reads_as_assignment(word)) return false;
  for (const char c : word) {
    if (!is_safe_character(c)) return false;
  }
  return true;
}

}  // namespace

std::string shell_quote(std::string_view word) {
  if (is_safe_word(word)) return std::string(word);
  std::string quoted = "'";
  for (const char c : word) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  quoted += '\'';
  return quoted;
}

std::string shell_join(const std::vector<std::string>& words) {
  std::string joined;
  for (const std::string& word : words) {
    if (!joined.empty()) joined += ' ';
    joined += shell_quote(word);
  }
  return joined;
}

}  // namespace ks
