#include "util/relative_path.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "util/ascii.h"
#include "util/path_text.h"
#include "util/utf8.h"

namespace ks {

namespace {

bool is_separator(char c) { return c == '/' || c == '\\'; }

// One component of a path text and where it starts, so that the rest of the
// path can be cut out with its own spelling.
struct Component {
  std::string_view text;
  std::size_t offset;
  bool is_drive = false;
};

// Windows-shaped component split: an optional drive ("C:"), an optional root
// (a leading separator), then the names; empty names and "." are skipped,
// as a path library does when it compares components.
std::vector<Component> components(std::string_view path) {
  std::vector<Component> out;
  std::size_t pos = 0;
  if (path.size() >= 2 && is_ascii_letter(path[0]) && path[1] == ':') {
    out.push_back({path.substr(0, 2), 0, true});
    pos = 2;
  }
  if (pos < path.size() && is_separator(path[pos])) out.push_back({path.substr(pos, 1), pos});
  while (pos < path.size()) {
    while (pos < path.size() && is_separator(path[pos])) ++pos;
    const std::size_t start = pos;
    while (pos < path.size() && !is_separator(path[pos])) ++pos;
    const std::string_view name = path.substr(start, pos - start);
    if (!name.empty() && name != ".") out.push_back({name, start});
  }
  return out;
}

bool same_component(const Component& a, const Component& b) {
  if (a.is_drive != b.is_drive) return false;
  // A root is one separator of either kind.
  if (a.text.size() == 1 && is_separator(a.text[0])) return b.text.size() == 1 && is_separator(b.text[0]);
  if (a.is_drive) return ascii_lower(a.text[0]) == ascii_lower(b.text[0]);
  return a.text == b.text;
}

// The part of `path` after `base`, or nothing when `base` is not a leading
// part of it.
std::optional<std::string_view> strip_base(std::string_view base, std::string_view path) {
  const auto base_parts = components(base);
  const auto path_parts = components(path);
  if (base_parts.size() > path_parts.size()) return std::nullopt;
  for (std::size_t i = 0; i < base_parts.size(); ++i) {
    if (!same_component(base_parts[i], path_parts[i])) return std::nullopt;
  }
  if (base_parts.size() == path_parts.size()) return std::string_view{};
  const auto& last = path_parts.back();
  const std::size_t start = path_parts[base_parts.size()].offset;
  return path.substr(start, last.offset + last.text.size() - start);
}

}  // namespace

std::string to_slash(std::string_view base, std::string_view path) {
  std::string out = utf8::decode_lossy(strip_base(base, path).value_or(path));
  std::ranges::replace(out, '\\', '/');
  return out;
}

std::string to_slash(const std::filesystem::path& base, const std::filesystem::path& path) {
  return to_slash(std::string_view(display_path(base)), std::string_view(display_path(path)));
}

}  // namespace ks
