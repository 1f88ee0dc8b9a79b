#include "util/text_lines.h"

#include <algorithm>

#include "util/utf8.h"

namespace ks {

std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
  }
  return lines;
}

bool has_trimmed_line(std::string_view text, std::string_view wanted) {
  return std::ranges::any_of(split_lines(text), [&](std::string_view line) { return utf8::trim(line) == wanted; });
}

}  // namespace ks
