/*
 * Wraps RE2 with Unicode-aware class escapes. A pattern first passes through Translator, which
 * rewrites the Perl class escapes and copies the rest, and the result is compiled into an RE2
 * object that copies of a Regex share. Searches return byte offsets into the subject, so a Match
 * is only meaningful together with the text it came from. find does the matching, find_all repeats
 * it from moving start positions, and both replace functions hand their matches to splice to build
 * the new text.
 */
#include "util/regex.h"

#include <re2/re2.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "util/utf8.h"

namespace ks::rx {
namespace {

// Unicode White_Space, as the members of a bracket class.
constexpr std::string_view kSpaceMembers =
    R"(\x{9}-\x{D}\x{20}\x{85}\x{A0}\x{1680}\x{2000}-\x{200A}\x{2028}\x{2029}\x{202F}\x{205F}\x{3000})";
// Word characters: letters, marks, decimal digits, letter numbers, connector
// punctuation and the joiners, plus the symbols that Unicode counts as
// alphabetic (circled and squared letters).
constexpr std::string_view kWordMembers =
    R"(\p{L}\p{M}\p{Nd}\p{Nl}\p{Pc}\x{200C}\x{200D}\x{24B6}-\x{24E9}\x{1F130}-\x{1F149}\x{1F150}-\x{1F169}\x{1F170}-\x{1F189})";

// The Unicode form of a Perl class escape (the letter after the backslash),
// or nothing for any other escape.
std::optional<std::string> unicode_class(char letter, bool in_brackets) {
  const auto set = [&](std::string_view members, bool negated) {
    if (in_brackets) {
      // Plain members can be spliced into an enclosing class, but a negated set has no such member
      // list; compile turns this exception into its error result.
      if (negated)
        throw std::invalid_argument(std::string("\\") + letter + " inside a character class is not supported");
      return std::string(members);
    }
    return std::string(negated ? "[^" : "[") + std::string(members) + "]";
  };
  switch (letter) {
    case 's': return set(kSpaceMembers, false);
    case 'S': return set(kSpaceMembers, true);
    case 'w': return set(kWordMembers, false);
    case 'W': return set(kWordMembers, true);
    case 'd': return std::string("\\p{Nd}");
    case 'D': return std::string("\\P{Nd}");
    default: return std::nullopt;
  }
}

// Copies a pattern from left to right and changes only class escapes. in_brackets_ tells whether
// the position is inside a bracket class, where a replacement must come without its own brackets:
// \s+ becomes a bracketed class followed by +, while [\s,] gains just the members. The pattern is
// held as a view and the output is moved out, so an instance serves one run.
class Translator {
 public:
  explicit Translator(std::string_view pattern) : in_(pattern) {}

  std::string run() {
    while (pos_ < in_.size()) {
      const char c = in_[pos_];
      if (c == '\\') {
        escape();
      } else if (c == '[' && !in_brackets_) {
        open_brackets();
      } else if (c == '[' && in_brackets_ && peek(1) == ':') {
        // A named class such as [:alpha:] is copied whole; otherwise its "]" would end the outer
        // class too early.
        copy_through(":]");
      } else {
        if (c == ']' && in_brackets_) in_brackets_ = false;
        out_ += c;
        ++pos_;
      }
    }
    return std::move(out_);
  }

 private:
  char peek(std::size_t ahead) const { return pos_ + ahead < in_.size() ? in_[pos_ + ahead] : '\0'; }

  void escape() {
    const char letter = peek(1);
    if (letter == 'Q') {
      // Text between \Q and \E is literal, so a \s in there must stay untouched.
      copy_through("\\E");
    } else if (auto replacement = unicode_class(letter, in_brackets_)) {
      out_ += *replacement;
      pos_ += 2;
    } else {
      // Both characters go together, so an escaped bracket never changes in_brackets_. A lone
      // backslash at the end is copied by itself and left for RE2 to judge.
      out_.append(in_.substr(pos_, std::min<std::size_t>(2, in_.size() - pos_)));
      pos_ += 2;
    }
  }

  // A "]" right after "[" or "[^" is a member, not the end of the class.
  void open_brackets() {
    in_brackets_ = true;
    std::size_t length = 1;
    if (peek(length) == '^') ++length;
    if (peek(length) == ']') ++length;
    out_.append(in_.substr(pos_, length));
    pos_ += length;
  }

  void copy_through(std::string_view end) {
    const std::size_t found = in_.find(end, pos_ + 2);
    const std::size_t stop = found == std::string_view::npos ? in_.size() : found + end.size();
    out_.append(in_.substr(pos_, stop - pos_));
    pos_ = stop;
  }

  std::string_view in_;
  std::size_t pos_ = 0;
  bool in_brackets_ = false;
  std::string out_;
};

RE2::Options options() {
  RE2::Options o;
  o.set_encoding(RE2::Options::EncodingUTF8);
  o.set_log_errors(false);
  return o;
}

}  // namespace

std::optional<std::string_view> Match::group(std::string_view subject, std::size_t i) const {
  if (i >= groups.size() || !groups[i]) return std::nullopt;
  return subject.substr(groups[i]->first, groups[i]->second - groups[i]->first);
}

std::string translate(std::string_view pattern) { return Translator(pattern).run(); }

std::expected<Regex, std::string> Regex::compile(std::string_view pattern) {
  std::string translated;
  try {
    translated = translate(pattern);
  } catch (const std::invalid_argument& error) {
    return std::unexpected(std::string(error.what()));
  }
  auto re = std::make_shared<const RE2>(translated, options());
  if (!re->ok()) return std::unexpected(re->error());
  Regex regex;
  regex.re_ = std::move(re);
  return regex;
}

Regex Regex::fixed(std::string_view pattern) {
  auto regex = compile(pattern);
  if (!regex) {
    std::fprintf(stderr, "bad built-in pattern %.*s: %s\n", static_cast<int>(pattern.size()), pattern.data(),
                 regex.error().c_str());
    std::abort();
  }
  return std::move(*regex);
}

std::optional<Match> Regex::find(std::string_view subject, std::size_t from) const {
  if (from > subject.size()) return std::nullopt;
  const int group_count = re_->NumberOfCapturingGroups() + 1;
  std::vector<re2::StringPiece> pieces(static_cast<std::size_t>(group_count));
  // The whole subject is passed along with the start offset, so anchors and word boundaries still
  // see the text before `from`.
  if (!re_->Match(re2::StringPiece(subject.data(), subject.size()), from, subject.size(), RE2::UNANCHORED,
                  pieces.data(), group_count)) {
    return std::nullopt;
  }
  Match match;
  match.groups.reserve(pieces.size());
  for (const auto& piece : pieces) {
    // A null pointer marks a group that took no part, unlike a group that matched empty text at
    // some position.
    if (piece.data() == nullptr) {
      match.groups.emplace_back(std::nullopt);
    } else {
      const auto begin = static_cast<std::size_t>(piece.data() - subject.data());
      match.groups.emplace_back(std::pair{begin, begin + piece.size()});
    }
  }
  return match;
}

std::vector<Match> Regex::find_all(std::string_view subject) const {
  std::vector<Match> matches;
  std::size_t from = 0;
  std::optional<std::size_t> previous_end;
  // For a* on "baac" this yields the ranges 0-0, 1-3 and 4-4: the empty match at 3 is dropped
  // because the previous match ended there. The start may equal the subject's size, so that an
  // empty match at the end is found.
  while (from <= subject.size()) {
    auto match = find(subject, from);
    if (!match) break;
    const std::size_t begin = match->begin(), end = match->end();
    // An empty match where the previous one ended would repeat that place.
    if (begin != end || previous_end != begin) {
      previous_end = end;
      matches.push_back(std::move(*match));
    }
    from = end;
    // After an empty match the start must move on, or the same place would be found forever.
    if (begin == end) {
      if (end == subject.size()) break;
      utf8::next_code_point(subject, from);
    }
  }
  return matches;
}

namespace {

// Needs matches in ascending order without overlap, as find_all gives them; the callback's text is
// not searched again.
std::string splice(std::string_view subject, const std::vector<Match>& matches,
                   const std::function<std::string(const Match&)>& with) {
  std::string out;
  std::size_t copied = 0;
  for (const Match& match : matches) {
    out.append(subject.substr(copied, match.begin() - copied));
    out += with(match);
    copied = match.end();
  }
  out.append(subject.substr(copied));
  return out;
}

}  // namespace

std::string Regex::replace_first(std::string_view subject, const std::function<std::string(const Match&)>& with) const {
  std::vector<Match> matches;
  if (auto match = find(subject)) matches.push_back(std::move(*match));
  return splice(subject, matches, with);
}

std::string Regex::replace_all(std::string_view subject, const std::function<std::string(const Match&)>& with) const {
  return splice(subject, find_all(subject), with);
}

std::string escape(std::string_view text) { return RE2::QuoteMeta(re2::StringPiece(text.data(), text.size())); }

std::optional<std::string> regex_capture(const Regex& regex, std::string_view text) {
  const auto match = regex.find(text);
  if (!match) return std::nullopt;
  // A pattern without a group 1 also gives nothing, while a group that matched empty text gives an
  // empty string.
  const auto group = match->group(text, 1);
  if (!group) return std::nullopt;
  return std::string(utf8::trim(*group));
}

}  // namespace ks::rx
