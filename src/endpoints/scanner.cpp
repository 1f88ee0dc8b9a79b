// The scan: which files are read, and how each kind of file yields findings.
#include "endpoints/scanner.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <emmintrin.h>
#include <optional>
#include <system_error>

#include "endpoints/endpoint_patterns.h"
#include "endpoints/line_model.h"
#include "platform/folder_listing.h"
#include "project/project_model.h"
#include "util/files.h"
#include "util/path_name.h"
#include "util/path_text.h"
#include "util/relative_path.h"
#include "util/utf8.h"

namespace ks {

namespace fs = std::filesystem;

namespace {

constexpr std::array<std::string_view, 6> SCAN_FOLDERS = {"lib", "assets", "config", "configs", "env", "environment"};
constexpr std::array<std::string_view, 6> GENERATED_DART_ENDINGS = {".g.dart",     ".freezed.dart", ".gr.dart",
                                                                    ".mocks.dart", ".pb.dart",      ".config.dart"};

bool name_begins_with(const fs::path& path, std::string_view start) {
  return display_path(path.filename()).starts_with(start);
}

// File names choose the scan in lower case. The tests below look only for
// ASCII texts, and the only non-ASCII letter that lower-cases to ASCII is the
// Kelvin sign, so that one mapping besides ASCII gives the full result.
std::string lower_file_name(const fs::path& path) {
  const std::string name = display_path(path.filename());
  std::string lower;
  lower.reserve(name.size());
  for (std::size_t pos = 0; pos < name.size();) {
    const char32_t c = utf8::next_code_point(name, pos);
    if (c >= U'A' && c <= U'Z') {
      lower.push_back(static_cast<char>(c - U'A' + U'a'));
    } else if (c == U'\u212A') {
      lower.push_back('k');
    } else {
      utf8::append(lower, c);
    }
  }
  return lower;
}

bool is_generated_dart(std::string_view lower_name) {
  return lower_name.starts_with("app_localizations") || lower_name.starts_with("messages_") ||
         std::ranges::any_of(GENERATED_DART_ENDINGS, [&](std::string_view end) { return lower_name.ends_with(end); });
}

// Comment lines, judged on the text after its leading white space.
bool is_comment_line(std::string_view text) {
  const std::string_view code = utf8::trim_start(text);
  return code.starts_with("//") || code.starts_with("/*") || code.starts_with('#') || code.starts_with('*');
}

// The first "://" at or after `from`. Sixteen bytes are tried at a time (SSE2,
// part of every x86-64 processor) for a ":" with a "/" two bytes on, which is
// rare enough that each such place is then checked alone; a plain search
// would stop at every ":" of the text, and Dart and JSON hold many.
std::size_t find_scheme_separator(std::string_view text, std::size_t from) {
  const char* data = text.data();
  const __m128i colon = _mm_set1_epi8(':');
  const __m128i slash = _mm_set1_epi8('/');
  std::size_t at = from;
  for (; at + 18 <= text.size(); at += 16) {
    const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at));
    const __m128i two_on = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at + 2));
    auto candidates = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(here, colon), _mm_cmpeq_epi8(two_on, slash))));
    for (; candidates != 0; candidates &= candidates - 1) {
      const std::size_t candidate = at + static_cast<std::size_t>(std::countr_zero(candidates));
      if (data[candidate + 1] == '/') return candidate;
    }
  }
  return text.find("://", at);
}

// Calls `visit` for each line holding "://", in order. Every address holds
// that text, so the other lines cannot yield a finding and are only counted.
template <class Visit>
void for_each_line_with_scheme(std::string_view content, Visit&& visit) {
  LineCursor lines(content);
  std::size_t from = 0;
  while (true) {
    const std::size_t separator = find_scheme_separator(content, from);
    if (separator == std::string_view::npos) return;
    const TextLine line = lines.line_at(separator);
    visit(line);
    from = line.next;
  }
}

// Every URL_LITERAL_RE match of `text`, left to right, not overlapping. A match
// begins at most six bytes before its first "://", so each search may start
// there: the regex then walks a long line about once however many addresses
// it holds.
template <class Visit>
void for_each_url_literal(std::string_view text, Visit&& visit) {
  const rx::Regex& url_literal = endpoint_patterns().URL_LITERAL_RE;
  std::size_t from = 0;
  while (true) {
    const std::size_t separator = find_scheme_separator(text, from);
    if (separator == std::string_view::npos) return;
    const auto match = url_literal.find(text, std::max(from, separator >= 6 ? separator - 6 : 0));
    if (!match) return;
    visit(*match);
    from = match->end();
  }
}

struct NameAndKind {
  std::string name;
  std::string_view kind;
};

std::string group_text(const rx::Regex& regex, std::string_view text) {
  const auto match = regex.find(text);
  return match ? std::string(match->group(text, 1).value_or("")) : std::string();
}

// The names of the addresses of one code line, from the text before each
// address's opening quote or, when an address opens the line, from the line
// before.
class CodeLineNames {
 public:
  CodeLineNames(std::string_view content, const TextLine& line)
      : content_(content), line_(line), text_(line.text(content)) {}

  NameAndKind name_before(std::size_t quote, std::string_view file_kind) {
    const EndpointPatterns& patterns = endpoint_patterns();
    const std::string_view prefix = text_.substr(0, quote);
    if (auto key = define_key(prefix)) return {std::move(*key), file_kind == "dart" ? "define" : file_kind};
    for (const rx::Regex* regex : {&patterns.QUOTED_KEY_RE, &patterns.ASSIGN_KEY_RE}) {
      if (const auto match = regex->find(prefix)) return {std::string(*match->group(prefix, 1)), file_kind};
    }
    if (!utf8::trim(prefix).empty()) return {"", file_kind};
    return {group_text(patterns.PREV_LINE_KEY_RE, previous_non_blank_line(content_, line_.begin)), file_kind};
  }

 private:
  // DEFINE_KEY_RE on `prefix`. Its middle part may span the whole line, so
  // trying it on the prefix of every address of a long line would take time
  // growing with the square of the line. A match holds no ")" and begins with
  // a head, so it is the first head after the last ")" joined to the tail;
  // the heads and ")" of the line are found once, and the pattern runs only
  // on that head and tail.
  std::optional<std::string> define_key(std::string_view prefix) {
    const EndpointPatterns& patterns = endpoint_patterns();
    const auto tail = patterns.DEFINE_TAIL_RE.find(prefix);
    if (!tail) return std::nullopt;
    find_heads_and_parens();
    const auto paren = std::ranges::lower_bound(parens_, prefix.size());
    const std::size_t after_paren = paren == parens_.begin() ? 0 : *std::prev(paren) + 1;
    const auto head = std::ranges::find_if(heads_, [&](const rx::Match& m) { return m.begin() >= after_paren; });
    if (head == heads_.end() || head->end() > tail->begin()) return std::nullopt;
    const std::string joined = std::string(text_.substr(head->begin(), head->end() - head->begin())) +
                               std::string(prefix.substr(tail->begin()));
    const auto match = patterns.DEFINE_KEY_RE.find(joined);
    return match ? std::optional(std::string(*match->group(joined, 1))) : std::nullopt;
  }

  void find_heads_and_parens() {
    if (heads_found_) return;
    heads_found_ = true;
    heads_ = endpoint_patterns().DEFINE_HEAD_RE.find_all(text_);
    for (std::size_t at = text_.find(')'); at != std::string_view::npos; at = text_.find(')', at + 1))
      parens_.push_back(at);
  }

  std::string_view content_;
  const TextLine& line_;
  std::string_view text_;
  bool heads_found_ = false;
  std::vector<rx::Match> heads_;
  std::vector<std::size_t> parens_;
};

bool is_reported(std::string_view address) {
  return address.find('$') == std::string_view::npos && !is_ignored_host(address);
}

EndpointFinding make_finding(std::string_view file, const TextLine& line, std::string_view line_text, std::string name,
                             std::string_view value, std::string_view kind) {
  const bool likely = is_likely_endpoint(name, value);
  return EndpointFinding{.file = std::string(file),
                         .line = line.number,
                         .name = std::move(name),
                         .value = std::string(value),
                         .kind = std::string(kind),
                         .likely = likely,
                         .snippet = line_snippet(line_text)};
}

enum class FileScan { none, dart, json, yaml, env };

// The scan a file gets, by its lower-case name; the first rule that applies.
FileScan scan_for_name(std::string_view lower_name) {
  if (lower_name.ends_with(".dart")) return is_generated_dart(lower_name) ? FileScan::none : FileScan::dart;
  if (lower_name.ends_with(".json")) return FileScan::json;
  if (lower_name.ends_with(".yaml") || lower_name.ends_with(".yml")) return FileScan::yaml;
  if (lower_name.starts_with(".env") || lower_name.ends_with(".env") || lower_name.ends_with(".properties"))
    return FileScan::env;
  return FileScan::none;
}

void scan_file(std::string_view file, std::string_view content, FileScan scan, std::vector<EndpointFinding>& findings) {
  // A byte-order mark is no part of line 1: without it, an anchored line
  // pattern matches and a comment is seen as one. The lines keep their numbers.
  if (content.starts_with(utf8::kByteOrderMark)) content.remove_prefix(utf8::kByteOrderMark.size());
  const EndpointPatterns& patterns = endpoint_patterns();
  switch (scan) {
    case FileScan::dart: return scan_code_lines(file, content, "dart", findings);
    case FileScan::json: return scan_code_lines(file, content, "json", findings);
    case FileScan::yaml: return scan_assignment_lines(file, content, patterns.YAML_LINE_RE, "yaml", findings);
    case FileScan::env: return scan_assignment_lines(file, content, patterns.ENV_LINE_RE, "env", findings);
    case FileScan::none: return;
  }
}

// The text of a file that may hold an address: nothing for a file that
// cannot be read, is larger than `size_limit`, holds no "://" (no line of
// it can yield a finding, so its encoding is not checked) or is not UTF-8.
std::optional<std::string> read_scanned_file(const fs::path& path, std::uintmax_t size_limit) {
  auto bytes = read_file(path, static_cast<std::size_t>(size_limit));
  if (!bytes || find_scheme_separator(*bytes, 0) == std::string_view::npos || !utf8::is_valid(*bytes)) {
    return std::nullopt;
  }
  return std::move(*bytes);
}

}  // namespace

std::vector<fs::path> walk_scan_folder(const fs::path& folder) {
  std::vector<fs::path> files;
  // An explicit stack: folder depth has no limit, the call stack has one.
  std::vector<fs::path> pending{folder};
  while (!pending.empty()) {
    const fs::path current = std::move(pending.back());
    pending.pop_back();
    // The entries' own types, as the listing gave them; a link is never followed.
    auto entries = platform::list_folder(current);
    if (!entries) continue;
    for (platform::FolderEntry& entry : *entries) {
      if (name_begins_with(entry.path, ".")) continue;
      if (entry.kind == platform::EntryKind::folder) {
        pending.push_back(std::move(entry.path));
      } else if (entry.kind == platform::EntryKind::file) {
        files.push_back(std::move(entry.path));
      }
    }
  }
  return files;
}

std::vector<fs::path> root_env_files(const fs::path& project) {
  std::vector<fs::path> files;
  std::error_code error;
  for (fs::directory_iterator it(project, error), end; !error && it != end; it.increment(error)) {
    std::error_code entry_error;
    if (name_begins_with(it->path(), ".env") && fs::is_regular_file(it->path(), entry_error)) {
      files.push_back(it->path());
    }
  }
  return files;
}

void scan_code_lines(std::string_view file, std::string_view content, std::string_view kind,
                     std::vector<EndpointFinding>& findings) {
  for_each_line_with_scheme(content, [&](const TextLine& line) {
    const std::string_view text = line.text(content);
    if (is_comment_line(text) || utf8::trim_start(text).starts_with("import ")) return;
    CodeLineNames names(content, line);
    for_each_url_literal(text, [&](const rx::Match& match) {
      const std::string_view address = match.group(text, 1) ? *match.group(text, 1) : *match.group(text, 2);
      if (!is_reported(address)) return;
      auto [name, finding_kind] = names.name_before(match.begin(), kind);
      findings.push_back(make_finding(file, line, text, std::move(name), address, finding_kind));
    });
  });
}

void scan_assignment_lines(std::string_view file, std::string_view content, const rx::Regex& pattern,
                           std::string_view kind, std::vector<EndpointFinding>& findings) {
  for_each_line_with_scheme(content, [&](const TextLine& line) {
    const std::string_view text = line.text(content);
    if (is_comment_line(text)) return;
    const auto match = pattern.find(text);
    if (!match) return;
    const std::string_view address = *match->group(text, 2);
    if (!is_reported(address)) return;
    findings.push_back(make_finding(file, line, text, std::string(*match->group(text, 1)), address, kind));
  });
}

std::expected<std::vector<EndpointFinding>, std::string> scan_endpoints(std::string_view project) {
  const auto project_folder = path_from_text(project);
  std::error_code error;
  if (!project_folder || !fs::is_regular_file(*project_folder / path_from_name(kPubspecFile), error)) {
    return std::unexpected("不是 Flutter 项目");
  }
  const fs::path& root = *project_folder;

  // Walked files are read up to the size limit, the project's own .env files whole.
  std::vector<std::pair<fs::path, std::uintmax_t>> files;
  for (const std::string_view folder : SCAN_FOLDERS) {
    for (fs::path& path : walk_scan_folder(root / path_from_name(folder)))
      files.emplace_back(std::move(path), SCAN_FILE_SIZE_LIMIT);
  }
  for (fs::path& path : root_env_files(root)) files.emplace_back(std::move(path), SIZE_MAX);
  // Path order compares component by component, each byte-wise: "lib" before
  // "lib-x". It decides which files are read before the finding limit.
  std::ranges::sort(files, {}, [](const auto& file) -> const fs::path& { return file.first; });

  std::vector<EndpointFinding> findings;
  for (const auto& [path, size_limit] : files) {
    // A file no scan applies to is not read at all.
    const FileScan scan = scan_for_name(lower_file_name(path));
    if (scan != FileScan::none) {
      if (const auto content = read_scanned_file(path, size_limit))
        scan_file(to_slash(root, path), *content, scan, findings);
    }
    if (findings.size() >= SCAN_FINDING_LIMIT) break;
  }

  std::ranges::stable_sort(findings, [](const EndpointFinding& a, const EndpointFinding& b) {
    return std::tuple(!a.likely, std::string_view(a.file), a.line) <
           std::tuple(!b.likely, std::string_view(b.file), b.line);
  });
  return findings;
}

}  // namespace ks
