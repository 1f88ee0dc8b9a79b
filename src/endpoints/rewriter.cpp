#include "endpoints/rewriter.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>

#include "endpoints/line_model.h"
#include "project/project_model.h"
#include "util/ascii.h"
#include "util/error_text.h"
#include "util/files.h"
#include "util/line_ends.h"
#include "util/path_text.h"
#include "util/utf8.h"

namespace ks {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view PERMITTED_SCHEMES[] = {"http://", "https://", "ws://", "wss://"};

std::string invalid_address_text(std::string_view address) {
  return "「" + std::string(address) + "」不是有效地址，需要以 http:// 或 https:// 开头";
}

std::string forbidden_character_text(std::string_view address) {
  return "「" + std::string(address) + "」包含空格、引号或 $ 等不允许的字符";
}

std::string not_found_text(const Change& change) {
  return change.file + " 里找不到 " + change.old + "（文件可能已被修改，请重新扫描）";
}

bool has_permitted_form(std::string_view address) {
  return address.size() >= 9 &&
         std::ranges::any_of(PERMITTED_SCHEMES, [&](std::string_view scheme) { return address.starts_with(scheme); });
}

// White space or a character that would end or open a string or an
// interpolation in the file the address goes into.
bool has_forbidden_character(std::string_view address) {
  const std::string text = utf8::decode_lossy(address);
  for (std::size_t pos = 0; pos < text.size();) {
    const char32_t c = utf8::next_code_point(text, pos);
    if (utf8::is_white_space(c) || std::u32string_view(U"\"$'\\`").find(c) != std::u32string_view::npos) return true;
  }
  return false;
}

// A relative path that stays below the project. "/" and "\" separate parts
// and drive and UNC prefixes are refused on every system, so that a change
// list means the same wherever it is applied.
bool stays_inside_project(std::string_view file) {
  if (file.starts_with('/') || file.starts_with('\\')) return false;                 // a root, UNC or device path
  if (file.size() >= 2 && is_ascii_letter(file[0]) && file[1] == ':') return false;  // a drive
  for (std::size_t begin = 0; begin <= file.size();) {
    const std::size_t end = std::min(file.find_first_of("/\\", begin), file.size());
    if (file.substr(begin, end - begin) == "..") return false;
    begin = end + 1;
  }
  const auto path = path_from_text(file);
  return path && !path->has_root_path();
}

// The first reason to refuse the change, checked before any file is read. An
// empty `old` would be "found" on every line and written in as an insertion,
// and one holding a line end would join lines, so both are refused as an
// address that is not there (an address never spans lines).
std::optional<std::string> refusal(const Change& change) {
  if (!has_permitted_form(change.new_)) return invalid_address_text(change.new_);
  if (has_forbidden_character(change.new_)) return forbidden_character_text(change.new_);
  if (!stays_inside_project(change.file)) return "非法文件路径 " + change.file;
  if (change.old.empty() || change.old.find_first_of("\r\n") != std::string::npos) return not_found_text(change);
  return std::nullopt;
}

// The file below the project folder (`file` passed stays_inside_project), or
// the read message for a project folder text that names no folder.
std::expected<fs::path, std::string> project_file(std::string_view project, std::string_view file) {
  std::string relative(file);
  std::ranges::replace(relative, '\\', '/');
  const auto folder = path_from_text(project);
  if (!folder)
    return std::unexpected(error_context("读取失败 " + std::string(project) + "/" + relative, folder.error()));
  return *folder / *path_from_text(relative);
}

bool contains(std::string_view piece, std::string_view text) { return piece.find(text) != std::string_view::npos; }

// The given line when it holds the address, else the only line that does.
std::expected<std::size_t, std::string> target_line(const std::vector<std::string>& pieces, const Change& change) {
  if (change.line >= 1 && change.line <= pieces.size() && contains(pieces[change.line - 1], change.old)) {
    return change.line - 1;
  }
  std::optional<std::size_t> found;
  for (std::size_t index = 0; index < pieces.size(); ++index) {
    if (!contains(pieces[index], change.old)) continue;
    if (found) return std::unexpected(not_found_text(change));
    found = index;
  }
  if (!found) return std::unexpected(not_found_text(change));
  return *found;
}

// The first single-quoted occurrence, else the first double-quoted one, else
// the first bare one.
void replace_address(std::string& piece, std::string_view old_address, std::string_view new_address) {
  for (const std::string_view quote : {"'", "\"", ""}) {
    const std::string from = std::string(quote) + std::string(old_address) + std::string(quote);
    const std::size_t at = piece.find(from);
    if (at == std::string::npos) continue;
    piece.replace(at, from.size(), std::string(quote) + std::string(new_address) + std::string(quote));
    return;
  }
}

std::expected<void, std::string> edit_file(std::string_view project, const std::string& file,
                                           const std::vector<const Change*>& changes, std::vector<std::string>& lines) {
  const auto path = project_file(project, file);
  if (!path) return std::unexpected(path.error());
  const auto content = read_utf8_text(*path);
  if (!content) return std::unexpected(content.error());
  std::vector<std::string> pieces;
  for (const std::string_view piece : split_line_pieces(*content)) pieces.emplace_back(piece);

  for (const Change* change : changes) {
    const auto target = target_line(pieces, *change);
    if (!target) return std::unexpected(target.error());
    replace_address(pieces[*target], change->old, change->new_);
    lines.push_back(file + ":" + std::to_string(*target + 1) + "  " + change->old + " → " + change->new_);
  }

  std::string edited;
  edited.reserve(content->size());
  for (const std::string& piece : pieces) edited += piece;
  return write_file(*path, keep_line_ends(*content, std::move(edited)),
                    {.inside = *path_from_text(project)});  // project_file accepted it
}

}  // namespace

std::expected<std::vector<std::string>, std::string> apply_endpoints(std::string_view project,
                                                                     const std::vector<Change>& changes) {
  std::set<std::string> written;
  return apply_endpoints(project, changes, written);
}

std::expected<std::vector<std::string>, std::string> apply_endpoints(std::string_view project,
                                                                     const std::vector<Change>& changes,
                                                                     std::set<std::string>& written) {
  // Grouped by the exact file text; std::map orders the groups byte-wise.
  std::map<std::string, std::vector<const Change*>> by_file;
  for (const Change& change : changes) {
    if (change.old == change.new_) continue;
    if (auto refused = refusal(change)) return std::unexpected(std::move(*refused));
    by_file[change.file].push_back(&change);
  }

  std::vector<std::string> lines;
  for (const auto& [file, group] : by_file) {
    if (auto edited = edit_file(project, file, group, lines); !edited) return std::unexpected(edited.error());
    written.insert(file);
  }
  return lines;
}

}  // namespace ks
