#include "project/pub_manifest.h"

#include <optional>
#include <utility>

#include "util/text_lines.h"

namespace ks {
namespace {

// A YAML value as far as a pubspec needs: a text, a list or a mapping.
struct Node {
  std::string text;
  std::vector<Node> items;
  std::vector<std::pair<std::string, Node>> entries;

  const Node* find(std::string_view key) const {
    for (const auto& [name, value] : entries) {
      if (name == key) return &value;
    }
    return nullptr;
  }
};

struct Line {
  std::size_t indent;
  std::string_view text;  // without its indent, comment and trailing blanks
};

// How deep the reader is; past kMaxPubspecDepth it reads no further down.
class Nesting {
 public:
  // One level down for as long as it lives.
  class Level {
   public:
    explicit Level(Nesting& nesting) : nesting_(nesting) {
      if (++nesting_.depth_ > kMaxPubspecDepth) nesting_.too_deep_ = true;
    }
    ~Level() { --nesting_.depth_; }
    Level(const Level&) = delete;
    Level& operator=(const Level&) = delete;
    bool within_bound() const { return nesting_.depth_ <= kMaxPubspecDepth; }

   private:
    Nesting& nesting_;
  };

  bool too_deep() const { return too_deep_; }

 private:
  std::size_t depth_ = 0;
  bool too_deep_ = false;
};

bool is_blank(char c) { return c == ' ' || c == '\t'; }

std::string_view trim_blanks(std::string_view text) {
  while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
  return text;
}

// Where the quoted text that opens at `at` ends (just past its closing
// quote), or the end of the line when it never closes.
std::size_t past_quoted(std::string_view text, std::size_t at) {
  const char quote = text[at];
  for (std::size_t i = at + 1; i < text.size(); ++i) {
    if (quote == '"' && text[i] == '\\') {
      ++i;
    } else if (text[i] == quote) {
      if (quote == '\'' && i + 1 < text.size() && text[i + 1] == '\'') {
        ++i;  // '' is one quote inside single quotes
      } else {
        return i + 1;
      }
    }
  }
  return text.size();
}

// A quote opens a quoted text only where a token begins.
bool opens_quote(std::string_view text, std::size_t at) {
  if (text[at] != '"' && text[at] != '\'') return false;
  return at == 0 || std::string_view(" \t[{,:-").find(text[at - 1]) != std::string_view::npos;
}

// The line without a comment: "#" at its start or after a blank, outside quotes.
std::string_view without_comment(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (opens_quote(text, i)) {
      i = past_quoted(text, i) - 1;
    } else if (text[i] == '#' && (i == 0 || is_blank(text[i - 1]))) {
      return text.substr(0, i);
    }
  }
  return text;
}

std::vector<Line> content_lines(std::string_view yaml) {
  std::vector<Line> lines;
  for (const std::string_view raw : split_lines(yaml)) {
    const std::size_t indent = raw.find_first_not_of(' ');
    if (indent == std::string_view::npos) continue;
    const std::string_view text = trim_blanks(without_comment(raw.substr(indent)));
    if (text.empty() || text.starts_with("---") || text.starts_with("...") || text.starts_with('%')) continue;
    lines.push_back({indent, text});
  }
  return lines;
}

std::string unquoted(std::string_view text) {
  text = trim_blanks(text);
  if (text.size() < 2 || (text.front() != '"' && text.front() != '\'') || text.back() != text.front()) {
    return std::string(text);
  }
  const char quote = text.front();
  text = text.substr(1, text.size() - 2);
  std::string value;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (quote == '\'' && text[i] == '\'' && i + 1 < text.size()) {
      ++i;
    } else if (quote == '"' && text[i] == '\\' && i + 1 < text.size()) {
      ++i;
      if (text[i] == 't') {
        value += '\t';
        continue;
      }
    }
    value += text[i];
  }
  return value;
}

bool is_list_item(std::string_view text) {
  return !text.empty() && text.front() == '-' && (text.size() == 1 || is_blank(text[1]));
}

// "key: rest" (or "key:" alone): the key and the rest; nothing for another line.
std::optional<std::pair<std::string, std::string_view>> key_and_rest(std::string_view text) {
  if (text.empty() || text.front() == '[' || text.front() == '{' || is_list_item(text)) return std::nullopt;
  std::size_t at = opens_quote(text, 0) ? past_quoted(text, 0) : 0;
  for (; at < text.size(); ++at) {
    if (text[at] == ':' && (at + 1 == text.size() || is_blank(text[at + 1]))) {
      return std::pair{unquoted(text.substr(0, at)), trim_blanks(text.substr(at + 1))};
    }
  }
  return std::nullopt;
}

// The parts of a flow list or map's inside, split at the commas of its own level.
std::vector<std::string_view> flow_parts(std::string_view inside) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  int depth = 0;
  for (std::size_t i = 0; i < inside.size(); ++i) {
    if (opens_quote(inside, i)) {
      i = past_quoted(inside, i) - 1;
    } else if (inside[i] == '[' || inside[i] == '{') {
      ++depth;
    } else if (inside[i] == ']' || inside[i] == '}') {
      --depth;
    } else if (inside[i] == ',' && depth == 0) {
      parts.push_back(trim_blanks(inside.substr(start, i - start)));
      start = i + 1;
    }
  }
  if (const auto last = trim_blanks(inside.substr(start)); !last.empty()) parts.push_back(last);
  return parts;
}

// A value written on one line: a flow list, a flow map or a text.
Node inline_value(std::string_view text, Nesting& nesting) {
  Node node;
  const Nesting::Level level(nesting);
  if (!level.within_bound()) return node;
  const bool list = text.starts_with('[') && text.ends_with(']');
  const bool map = text.starts_with('{') && text.ends_with('}');
  if (!list && !map) {
    node.text = unquoted(text);
    return node;
  }
  for (const std::string_view part : flow_parts(text.substr(1, text.size() - 2))) {
    if (list) {
      node.items.push_back(inline_value(part, nesting));
    } else if (const auto entry = key_and_rest(part)) {
      node.entries.emplace_back(entry->first, inline_value(entry->second, nesting));
    }
  }
  return node;
}

class BlockReader {
 public:
  explicit BlockReader(std::vector<Line> lines) : lines_(std::move(lines)) {}

  // The top mapping; a line out of place ends a block, and reading goes on
  // with the next one.
  Node document() {
    Node root;
    while (!at_end()) {
      for (auto& entry : block(lines_[next_].indent).entries) root.entries.push_back(std::move(entry));
    }
    return root;
  }

  bool too_deep() const { return nesting_.too_deep(); }

 private:
  bool at_end() const { return next_ >= lines_.size(); }

  // The block whose first line is the next one, at that line's indent; past
  // the depth bound, that line and the deeper ones after it are skipped.
  Node block(std::size_t indent) {
    const Nesting::Level level(nesting_);
    if (!level.within_bound()) {
      ++next_;
      skip_deeper(indent);
      return {};
    }
    if (is_list_item(lines_[next_].text)) return list(indent);
    if (key_and_rest(lines_[next_].text)) return mapping(indent);
    Node node = inline_value(lines_[next_++].text, nesting_);
    skip_deeper(indent);
    return node;
  }

  Node list(std::size_t indent) {
    Node node;
    while (!at_end() && lines_[next_].indent == indent && is_list_item(lines_[next_].text)) {
      Line& line = lines_[next_];
      const std::string_view rest = trim_blanks(line.text.substr(1));
      if (rest.empty()) {
        ++next_;
        node.items.push_back(nested_value(indent));
      } else if (is_list_item(rest) || key_and_rest(rest)) {
        // "- key: value" opens a mapping (or a list) at the column of its text.
        line = {indent + static_cast<std::size_t>(rest.data() - line.text.data()), rest};
        node.items.push_back(block(line.indent));
      } else {
        ++next_;
        node.items.push_back(inline_value(rest, nesting_));
        skip_deeper(indent);
      }
    }
    return node;
  }

  Node mapping(std::size_t indent) {
    Node node;
    while (!at_end() && lines_[next_].indent == indent && !is_list_item(lines_[next_].text)) {
      const auto entry = key_and_rest(lines_[next_++].text);
      if (!entry) {
        skip_deeper(indent);
        continue;
      }
      const auto& [key, rest] = *entry;
      if (rest.empty()) {
        node.entries.emplace_back(key, nested_value(indent));
      } else {
        // A block text ("|", ">") and a text continued on deeper lines are skipped.
        node.entries.emplace_back(
            key, rest.starts_with('|') || rest.starts_with('>') ? Node{} : inline_value(rest, nesting_));
        skip_deeper(indent);
      }
    }
    return node;
  }

  // The value under a key or a "-" that ends its line: a deeper block, or a
  // list at the key's own indent.
  Node nested_value(std::size_t indent) {
    if (at_end()) return {};
    const Line& line = lines_[next_];
    if (line.indent > indent || (line.indent == indent && is_list_item(line.text))) return block(line.indent);
    return {};
  }

  void skip_deeper(std::size_t indent) {
    while (!at_end() && lines_[next_].indent > indent) ++next_;
  }

  std::vector<Line> lines_;
  std::size_t next_ = 0;
  Nesting nesting_;
};

std::string top_text(const Node& pubspec, std::string_view key) {
  const Node* value = pubspec.find(key);
  return value ? value->text : "";
}

void add_text(std::vector<std::string>& paths, const Node* node) {
  if (node && !node->text.empty()) paths.push_back(node->text);
}

// An `assets` list: texts, or maps whose `path` is the entry.
void add_assets(std::vector<std::string>& paths, const Node* assets) {
  if (!assets) return;
  for (const Node& entry : assets->items) {
    add_text(paths, entry.entries.empty() ? &entry : entry.find("path"));
  }
}

std::vector<std::string> bundled_paths(const Node& pubspec) {
  const Node* flutter = pubspec.find("flutter");
  std::vector<std::string> paths;
  if (!flutter) return paths;
  add_assets(paths, flutter->find("assets"));
  if (const Node* fonts = flutter->find("fonts")) {
    for (const Node& family : fonts->items) {
      if (const Node* files = family.find("fonts")) {
        for (const Node& file : files->items) add_text(paths, file.find("asset"));
      }
    }
  }
  if (const Node* shaders = flutter->find("shaders")) {
    for (const Node& shader : shaders->items) add_text(paths, &shader);
  }
  if (const Node* components = flutter->find("deferred-components")) {
    for (const Node& component : components->items) add_assets(paths, component.find("assets"));
  }
  return paths;
}

}  // namespace

Pubspec parse_pubspec(std::string_view pubspec_text) {
  BlockReader reader(content_lines(pubspec_text));
  const Node document = reader.document();
  Pubspec pubspec{.name = top_text(document, "name"),
                  .version = top_text(document, "version"),
                  .description = top_text(document, "description"),
                  .tooDeep = reader.too_deep()};
  if (!pubspec.tooDeep) pubspec.bundled = bundled_paths(document);
  return pubspec;
}

}  // namespace ks
