#pragma once
// Regular expressions on RE2 (linear time on every input). Patterns are
// written in the Perl-like dialect with Unicode-aware \s \S \w \W \d \D (RE2's
// own are ASCII; the pattern is translated before it is compiled). Matching is
// leftmost-first; `^`/`$` anchor the whole text unless (?m) is given; `$` never
// matches before a final line feed without (?m).
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace re2 {
class RE2;
}

namespace ks::rx {

struct Match {
  // Byte offsets into the subject of the whole match (group 0) and of each
  // group; a group that did not take part is nothing.
  std::vector<std::optional<std::pair<std::size_t, std::size_t>>> groups;

  std::size_t begin() const { return groups[0]->first; }
  std::size_t end() const { return groups[0]->second; }
  // The text of group `i` in `subject`, or nothing when it did not take part.
  std::optional<std::string_view> group(std::string_view subject, std::size_t i) const;
};

class Regex {
 public:
  // Translates and compiles; the error is RE2's description.
  static std::expected<Regex, std::string> compile(std::string_view pattern);
  // For the program's own fixed patterns: a compile failure is a bug and aborts.
  static Regex fixed(std::string_view pattern);

  std::optional<Match> find(std::string_view subject, std::size_t from = 0) const;
  bool matches(std::string_view subject) const { return find(subject).has_value(); }
  // Every non-overlapping match, left to right; an empty match advances by one
  // code point.
  std::vector<Match> find_all(std::string_view subject) const;

  // Replaces the first / every match with the callback's text, inserted
  // literally (never "$1" or "\1" expansion).
  std::string replace_first(std::string_view subject, const std::function<std::string(const Match&)>& with) const;
  std::string replace_all(std::string_view subject, const std::function<std::string(const Match&)>& with) const;

 private:
  std::shared_ptr<const re2::RE2> re_;
};

// A pattern that matches exactly `text`.
std::string escape(std::string_view text);

// The RE2 pattern for a pattern of our dialect (exposed for tests).
std::string translate(std::string_view pattern);

// Group 1 of the first match, trimmed of Unicode white space, or nothing.
std::optional<std::string> regex_capture(const Regex& regex, std::string_view text);

}  // namespace ks::rx
