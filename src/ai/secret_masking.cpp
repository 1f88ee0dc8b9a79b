#include "ai/secret_masking.h"

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include "util/ascii.h"
#include "util/base64.h"
#include "util/regex.h"

namespace ks::ai {
namespace {

constexpr std::string_view kMask = "***";

using Range = std::pair<std::size_t, std::size_t>;  // [begin, end) of the text

bool is_quote(char c) { return c == '"' || c == '\''; }
bool is_blank(char c) { return c == ' ' || c == '\t'; }
bool is_define_name_char(char c) { return is_ascii_letter(c) || is_ascii_digit(c) || c == '_' || c == '.' || c == '-'; }

// `text` with its ranges (in any order, overlapping or touching) replaced by
// one mask each where they run together.
std::string replace_ranges(std::string_view text, std::vector<Range> ranges) {
  std::ranges::sort(ranges);
  std::string out;
  std::size_t from = 0;
  for (std::size_t i = 0; i < ranges.size();) {
    const std::size_t begin = ranges[i].first;
    std::size_t end = ranges[i].second;
    for (++i; i < ranges.size() && ranges[i].first <= end; ++i) end = std::max(end, ranges[i].second);
    out.append(text.substr(from, begin - from)).append(kMask);
    from = end;
  }
  return out.append(text.substr(from));
}

// --- by value ---

// The text with every "%XX" decoded, and where each decoded byte starts in
// the text (one entry more than bytes: the text's end).
struct PercentDecoded {
  std::string bytes;
  std::vector<std::size_t> origin;
};

PercentDecoded percent_decoded(std::string_view text) {
  PercentDecoded view;
  for (std::size_t at = 0; at < text.size();) {
    view.origin.push_back(at);
    if (text[at] == '%' && at + 2 < text.size() && is_ascii_hex_digit(text[at + 1]) &&
        is_ascii_hex_digit(text[at + 2])) {
      view.bytes.push_back(static_cast<char>(ascii_hex_value(text[at + 1]) * 16 + ascii_hex_value(text[at + 2])));
      at += 3;
    } else {
      view.bytes.push_back(text[at++]);
    }
  }
  view.origin.push_back(text.size());
  return view;
}

bool holds_any(std::string_view bytes, std::span<const std::string> secrets) {
  return std::ranges::any_of(secrets, [&](const std::string& secret) { return bytes.contains(secret); });
}

// Whether the run, read from any of the four places a Base64 text inside it
// may start, holds a secret.
bool base64_run_holds_any(std::string_view run, std::span<const std::string> secrets) {
  for (std::size_t start = 0; start < 4 && start < run.size(); ++start) {
    if (holds_any(base64_decode_lenient(run.substr(start)), secrets)) return true;
  }
  return false;
}

void add_occurrences(std::string_view haystack, const std::string& secret, const std::vector<std::size_t>* origin,
                     std::vector<Range>& ranges) {
  for (std::size_t at = haystack.find(secret); at != std::string_view::npos; at = haystack.find(secret, at + 1)) {
    const std::size_t end = at + secret.size();
    ranges.emplace_back(origin ? (*origin)[at] : at, origin ? (*origin)[end] : end);
  }
}

void add_base64_runs(std::string_view text, std::span<const std::string> secrets, std::vector<Range>& ranges) {
  const std::size_t shortest_run = (4 * kShortestMaskedValue + 2) / 3;
  for (std::size_t at = 0; at < text.size();) {
    if (!is_base64_char(text[at])) {
      ++at;
      continue;
    }
    std::size_t end = at;
    while (end < text.size() && is_base64_char(text[end])) ++end;
    if (end - at >= shortest_run && base64_run_holds_any(text.substr(at, end - at), secrets)) {
      std::size_t padded = end;
      while (padded < text.size() && padded < end + 2 && text[padded] == '=') ++padded;
      ranges.emplace_back(at, padded);
    }
    at = end;
  }
}

std::string mask_known_values(std::string_view text, std::span<const std::string> known_secrets) {
  std::vector<std::string> secrets;
  for (const std::string& secret : known_secrets) {
    if (secret.size() >= kShortestMaskedValue) secrets.push_back(secret);
  }
  if (secrets.empty()) return std::string(text);
  const PercentDecoded decoded = percent_decoded(text);
  std::vector<Range> ranges;
  for (const std::string& secret : secrets) {
    add_occurrences(text, secret, nullptr, ranges);
    add_occurrences(decoded.bytes, secret, &decoded.origin, ranges);
  }
  add_base64_runs(text, secrets, ranges);
  return replace_ranges(text, std::move(ranges));
}

// --- by form ---

// Where a define's value that starts at `value` ends: before the blanks (and
// quotes) in front of the next --dart-define on the line, else at its end.
std::size_t define_value_end(std::string_view line, std::size_t value) {
  std::size_t end = line.find("--dart-define", value);
  if (end == std::string_view::npos) return line.size();
  while (end > value && is_quote(line[end - 1])) --end;
  while (end > value && is_blank(line[end - 1])) --end;
  return end;
}

// The closing `quote` of a value that starts at `value` (a backslash escapes
// a double quote, as JSON and the shells write it), or nothing.
std::optional<std::size_t> closing_quote(std::string_view line, std::size_t value, char quote) {
  for (std::size_t at = value; at < line.size(); ++at) {
    if (quote == '"' && line[at] == '\\') {
      ++at;
    } else if (line[at] == quote) {
      return at;
    }
  }
  return std::nullopt;
}

std::string mask_dart_defines(std::string_view line) {
  static const rx::Regex kOption =
      rx::Regex::fixed(R"(--dart-define(-from-file)?(?:=|[ \t]+|["'][ \t]*,[ \t]*)(["']?))");
  std::string out;
  std::size_t from = 0;
  while (const auto match = kOption.find(line, from)) {
    const bool from_file = match->group(line, 1).has_value();
    const std::string_view quote = match->group(line, 2).value_or("");
    const char opener = !quote.empty()                                             ? quote[0]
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
    const auto closing = opener != '\0' ? closing_quote(line, value, opener) : std::nullopt;
    const std::size_t end = closing.value_or(define_value_end(line, value));
    out.append(line.substr(from, value - from));
    if (named || end > value) out.append(kMask);
    from = end;
  }
  return out.append(line.substr(from));
}

// A form whose value follows a name or an option. Its pattern has three
// groups: a quote right before the form, the form up to its value (kept),
// and a quote that opens the value. A quoted value ends at its closing quote,
// any other at a blank or one of `stops`.
struct NamedForm {
  rx::Regex pattern;
  std::string_view stops;
  // Whether a match is this form (nothing: every match is).
  bool (*is_form)(std::string_view line, const rx::Match& match) = nullptr;
};

bool starts_word(std::string_view line, std::size_t at) {
  return at == 0 || is_blank(line[at - 1]) || is_quote(line[at - 1]);
}

// -D begins a word, and names no setting of CMake's or flutter's own.
bool is_compiler_define(std::string_view line, const rx::Match& match) {
  const std::size_t start = match.groups[2]->first;
  if (!starts_word(line, start) && line[start - 1] != '[' && line[start - 1] != ',') return false;
  const std::string_view name = line.substr(start + 2);
  return !name.starts_with("CMAKE_") && !name.starts_with("FLUTTER_");
}

bool is_small_letter(char c) { return c >= 'a' && c <= 'z'; }
bool is_capital(char c) { return c >= 'A' && c <= 'Z'; }

// Whether `name` ends in the word `word` (either case) joined to what comes
// before it: by _ . - or as a capital after a small letter or digit
// (SIGNING_KEY, storePass, DB_PWD; not monkey, bypass, OLDPWD).
bool ends_in_word(std::string_view name, std::string_view word) {
  if (name.size() <= word.size()) return false;
  const std::size_t at = name.size() - word.size();
  if (ascii_lower(name.substr(at)) != word) return false;
  const char before = name[at - 1];
  return before == '_' || before == '.' || before == '-' ||
         ((is_small_letter(before) || is_ascii_digit(before)) && is_capital(name[at]));
}

enum class SecretName { none, word, compound };

// How a name says that its value is a secret: a bare word (token, key,
// secret, pass) or a compound (…password, …passwd, …passphrase, …secret,
// …token, …api key, keytool's …storepass and …keypass, and a word that ends
// in pass, pwd or key). Keys that index data (primaryKey, PUBLIC_KEY) are no
// secrets.
SecretName secret_name(std::string_view name) {
  while (name.starts_with('-')) name.remove_prefix(1);
  const std::string lower = ascii_lower(name);
  for (const std::string_view word : {"token", "key", "secret", "pass"}) {
    if (lower == word) return SecretName::word;
  }
  for (const std::string_view end :
       {"password", "passwd", "passphrase", "secret", "token", "apikey", "storepass", "keypass"}) {
    if (lower.ends_with(end)) return SecretName::compound;
  }
  if (ends_in_word(name, "pass") || ends_in_word(name, "pwd")) return SecretName::compound;
  if (!ends_in_word(name, "key")) return SecretName::none;
  std::string joined = lower;
  std::erase_if(joined, [](char c) { return c == '_' || c == '.' || c == '-'; });
  for (const std::string_view data_key :
       {"primarykey", "foreignkey", "uniquekey", "sortkey", "partitionkey", "cachekey", "publickey"}) {
    if (joined.ends_with(data_key)) return SecretName::none;
  }
  return SecretName::compound;
}

// Whether `name` is written in capitals, digits and underscores only
// (FIREBASE_TOKEN), as environment variables are.
bool is_capitals_name(std::string_view name) {
  return std::ranges::any_of(name, is_capital) &&
         std::ranges::all_of(name, [](char c) { return is_capital(c) || is_ascii_digit(c) || c == '_'; });
}

// Whether only blanks stand before `at` on the line.
bool begins_line(std::string_view line, std::size_t at) { return line.find_first_not_of(" \t") == at; }

// Whether the name at `at` is a Dart getter's (`String get token => _token`).
bool follows_getter(std::string_view line, std::size_t at) {
  std::string_view before = line.substr(0, at);
  while (!before.empty() && is_blank(before.back())) before.remove_suffix(1);
  return before.ends_with("get") && (before.size() == 3 || is_blank(before[before.size() - 4]));
}

// Whether a comparison's value is a literal that holds no secret.
bool is_literal_word(std::string_view value) {
  std::size_t end = 0;
  while (end < value.size() && is_ascii_letter(value[end])) ++end;
  const std::string_view word = value.substr(0, end);
  return word == "null" || word == "true" || word == "false" || word == "nil";
}

// apksigner's --ks-pass and --key-pass name where the password comes from
// (pass:, env:, file:, stdin); their own form masks a pass: value.
bool is_password_source_option(std::string_view name) { return name == "--ks-pass" || name == "--key-pass"; }

// A value named by what its name says (group 2: the name, a quote closing a
// quoted name, and the separator):
// - NAME=VALUE (also typed, NAME: Type = VALUE) for every secret name, and
//   an address's sig= and signature=; NAME => VALUE too, but for a Dart
//   getter's body, and NAME == VALUE but for null, true, false and nil;
// - "NAME": VALUE for every secret name, NAME: VALUE (a blank after the
//   colon) for a compound one, and for a bare word that begins the line
//   (YAML's token: VALUE), so that "unexpected token: }" stays;
// - NAME 'VALUE' (Groovy's call form, storePassword 'x') for a compound one,
//   and NAME VALUE for a compound option (--password VALUE) or a name in
//   capitals that begins the line (FIREBASE_TOKEN VALUE, as an environment
//   listing shows it; "OPENAI_KEY set to" stays), a VALUE that begins with
//   "-" being the next option.
// A value read from the environment (System.getenv(…)) is no secret itself.
bool is_named_value(std::string_view line, const rx::Match& match) {
  const std::string_view form = *match.group(line, 2);
  std::size_t name_size = 0;
  while (name_size < form.size() && is_define_name_char(form[name_size])) ++name_size;
  const std::string_view name = form.substr(0, name_size);
  const std::size_t start = match.groups[2]->first;
  const bool quoted_name = !match.group(line, 1)->empty() && name_size < form.size() && is_quote(form[name_size]);
  const SecretName kind = secret_name(name);
  const std::string_view value = line.substr(match.end());
  if (value.starts_with("System.getenv(") || is_password_source_option(name)) return false;
  const std::size_t separator = form.find('=', name_size);
  if (separator == std::string_view::npos) {
    if (!form.contains(':')) {
      const bool bare_value =
          !value.starts_with('-') && (name.starts_with('-') || (is_capitals_name(name) && begins_line(line, start)));
      return kind == SecretName::compound && (!match.group(line, 3)->empty() || bare_value);
    }
    if (quoted_name) return kind != SecretName::none;
    return is_blank(form.back()) &&
           (kind == SecretName::compound || (kind == SecretName::word && begins_line(line, start)));
  }
  const char after = separator + 1 < form.size() ? form[separator + 1] : '\0';
  if (after == '>' && follows_getter(line, start)) return false;
  if (after == '=' && is_literal_word(value)) return false;
  if (kind != SecretName::none) return true;
  if (after == '>' || after == '=') return false;
  const std::string lower = ascii_lower(name);
  const bool in_query = start > 0 && (line[start - 1] == '?' || line[start - 1] == '&');
  return in_query && (lower == "sig" || lower == "signature" || ends_in_word(name, "signature"));
}

// curl's -u and --user when they carry a password (USER:PASSWORD).
bool is_user_and_password(std::string_view line, const rx::Match& match) {
  if (!starts_word(line, match.groups[2]->first)) return false;
  const std::string_view value = line.substr(match.end());
  return value.substr(0, value.find_first_of(" \t")).contains(':');
}

std::span<const NamedForm> named_forms() {
  static const NamedForm kForms[] = {
      {rx::Regex::fixed(R"((["']?)(-D[A-Za-z_][A-Za-z0-9_]*=)(["']?))"), "", is_compiler_define},
      {rx::Regex::fixed(R"((["']?)([A-Za-z0-9_.-]+["']?(?:[ \t]*(?::[ \t]*[A-Za-z_][\w.<>?]*[ \t]*)?=(?:==?|>)?[ \t]*)"
                        R"(|[ \t]*:[ \t]*|[ \t]+))(["']?))"),
       "&,;", is_named_value},
      {rx::Regex::fixed(R"((["']?)(--(?:ks|key)-pass(?:=|[ \t]+)pass:)(["']?))"), ""},
      {rx::Regex::fixed(
           R"((["']?)((?i:npm)(?:\.cmd)?[ \t]+(?:config[ \t]+)?set[ \t]+\S*:_(?:authToken|auth|password)[ \t]+)(["']?))"),
       ""},
      // Kotlin's and Groovy's fallback when the variable is not set.
      {rx::Regex::fixed(R"((["']?)(System\.getenv\([ \t]*["'][^"']*["'][ \t]*\)[ \t]*\?:[ \t]*)(["']))"), ""},
      {rx::Regex::fixed(R"((["']?)(-(?:src|dest)?(?:store|key)pass[ \t]+)(["']?))"), ""},
      {rx::Regex::fixed(R"((["']?)((?:-u|--user)(?:[ \t]+|=)?)(["']?))"), "", is_user_and_password},
      {rx::Regex::fixed(R"((["']?)((?i:authorization)["']?[ \t]*[:=][ \t]*(?:(?i:bearer|basic|token)[ \t]+)?)(["']?))"),
       ""},
      {rx::Regex::fixed(R"(()((?i:\bbearer)[ \t]+)(["']?))"), ""},
  };
  return kForms;
}

std::size_t plain_value_end(std::string_view line, std::size_t value, std::string_view stops) {
  std::size_t end = value;
  while (end < line.size() && !is_blank(line[end]) && !is_quote(line[end]) && !stops.contains(line[end])) ++end;
  return end;
}

std::string mask_named_form(std::string_view line, const NamedForm& form) {
  std::vector<Range> ranges;
  for (std::size_t from = 0; const auto match = form.pattern.find(line, from);) {
    from = std::max(match->end(), match->begin() + 1);
    if (form.is_form && !form.is_form(line, *match)) continue;
    // The quote before the form opens the value unless it opened a quoted name.
    const bool name_quoted = match->group(line, 2)->find_first_of("\"'") != std::string_view::npos;
    const std::string_view quote = !match->group(line, 3)->empty() ? *match->group(line, 3)
                                   : name_quoted                   ? ""
                                                                   : *match->group(line, 1);
    const std::size_t value = match->end();
    const auto closing = quote.empty() ? std::nullopt : closing_quote(line, value, quote[0]);
    const std::size_t end = closing.value_or(plain_value_end(line, value, form.stops));
    if (end > value) ranges.emplace_back(value, end);
    from = std::max(from, end);
  }
  return replace_ranges(line, std::move(ranges));
}

// A form masked in place: its pattern's group 2 is the value, groups 1 and 3
// stay.
struct GroupForm {
  rx::Regex pattern;
  // Whether a match is this form (nothing: every match is).
  bool (*is_form)(std::string_view text, const rx::Match& match) = nullptr;
};

std::string mask_group(const GroupForm& form, std::string_view text) {
  return form.pattern.replace_all(text, [&](const rx::Match& match) {
    if (form.is_form && !form.is_form(text, match)) {
      return std::string(text.substr(match.begin(), match.end() - match.begin()));
    }
    return std::string(match.group(text, 1).value_or("")) + std::string(kMask) +
           std::string(match.group(text, 3).value_or(""));
  });
}

// An XML element named as a secret (<password>, <storePassword>, <token>);
// <key> names a property list's entries and stays.
bool is_secret_element(std::string_view text, const rx::Match& match) {
  std::string_view name = *match.group(text, 1);
  name = name.substr(1, name.size() - 2);
  if (*match.group(text, 3) != "</" + std::string(name) + ">") return false;
  const SecretName kind = secret_name(name);
  return kind == SecretName::compound || (kind == SecretName::word && ascii_lower(name) != "key");
}

// Gradle's "Could not find method NAME() for arguments [...]" for a method
// named as a secret (storePassword): the arguments are the value written.
bool is_secret_method(std::string_view text, const rx::Match& match) {
  static constexpr std::string_view kBefore = "Could not find method ";
  const std::string_view opening = *match.group(text, 1);
  return names_a_secret(opening.substr(kBefore.size(), opening.find('(') - kBefore.size()));
}

// A token stands alone: nothing of a name or path runs into it from before
// (task-sk-runner-… is no key).
bool stands_alone(std::string_view text, const rx::Match& match) {
  const std::size_t start = match.begin();
  return start == 0 || !std::string_view("-./").contains(text[start - 1]);
}

std::span<const GroupForm> group_forms() {
  static const GroupForm kForms[] = {
      // The defines flutter encodes for its tools: flutter assemble
      // (-dDartDefines=), Gradle (-Pdart-defines=), Xcode and CMake
      // (DART_DEFINES=).
      {rx::Regex::fixed(R"((?i)(dart[-_]?defines["']?[ \t]*=[ \t]*["']?)([^\s"']*)())")},
      // A line of a --dart-define-from-file file that flutter could not read.
      {rx::Regex::fixed(R"((Invalid property line: |Multi-line value is not supported: )(.*)())")},
      {rx::Regex::fixed(R"((?i)\b([a-z][a-z0-9+.-]*://)([^\s/'"]+)(@))")},
      // USER:PASSWORD@HOST without a scheme (proxy variables): the host has a
      // dot or a port, so that a dependency such as androidx.core:core:1.9.0@aar
      // stays.
      {rx::Regex::fixed(
          R"((^|[\s=("'])([^\s:@/"'=()]+:[^\s@/"']+)(@(?:[A-Za-z0-9-]+(?:\.[A-Za-z0-9-]+)+|[A-Za-z0-9.-]+:[0-9]+)))")},
      // An address inside another one's parameter: "://" and "@"
      // percent-encoded, once or twice; the user part holds no encoded "/",
      // "?" or "#" and runs to the last "@" before the host, as a password
      // may hold one.
      {rx::Regex::fixed(R"((?i)(%3A%2F%2F)((?:[^\s/?#&%]|%(?:[013-9a-f][0-9a-f]|2[0-24-9a-e]|3[0-9a-e]))+)(%40))")},
      {rx::Regex::fixed(
          R"((?i)(%253A%252F%252F)((?:[^\s/?#&%]|%25(?:[013-9a-f][0-9a-f]|2[0-24-9a-e]|3[0-9a-e]))+)(%2540))")},
      {rx::Regex::fixed(R"((<[A-Za-z_][\w.:-]*>)([^<\r\n]+)(</[A-Za-z_][\w.:-]*>))"), is_secret_element},
      {rx::Regex::fixed(R"((Could not find method [\w.]+\(\) for arguments \[)([^\]\r\n]*)(\]))"), is_secret_method},
      {rx::Regex::fixed(R"((?i)(\bcookie["']?[ \t]*:[ \t]*)([^"'\r\n]+)())")},
      // GitHub's personal tokens, OpenAI's and AWS's keys, by their form.
      {rx::Regex::fixed(R"(()(\b(?:ghp_[A-Za-z0-9]{36}|sk-[A-Za-z0-9_-]{20,}|AKIA[0-9A-Z]{16})\b)())"), stands_alone},
  };
  return kForms;
}

std::string mask_line(std::string_view line) {
  std::string out = mask_dart_defines(line);
  for (const NamedForm& form : named_forms()) out = mask_named_form(out, form);
  for (const GroupForm& form : group_forms()) out = mask_group(form, out);
  return out;
}

// A private key's block, from its first line through its last, or through
// the text's end when the text stops inside it.
std::string mask_private_keys(std::string_view text) {
  static const rx::Regex kBlock = rx::Regex::fixed(
      R"(-----BEGIN [A-Z0-9 ]*PRIVATE KEY(?: BLOCK)?-----(?s:.*?)(?:-----END [A-Z0-9 ]*PRIVATE KEY(?: BLOCK)?-----|\z))");
  return kBlock.replace_all(text, [](const rx::Match&) { return std::string(kMask); });
}

std::string mask_forms(std::string_view text) {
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

}  // namespace

std::string mask_secrets(std::string_view text, std::span<const std::string> known_secrets) {
  return mask_forms(mask_private_keys(mask_known_values(text, known_secrets)));
}

bool names_a_secret(std::string_view name) { return secret_name(name) != SecretName::none; }

}  // namespace ks::ai
