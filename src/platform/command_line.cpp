#include "platform/command_line.h"

#include <algorithm>
#include <optional>

namespace ks::platform {
namespace {

void append_cmd_quoted(std::string& line, std::string_view text) {
  line += '"';
  std::size_t backslashes = 0;
  for (const char c : text) {
    if (c == '\\') {
      ++backslashes;
      line += c;
      continue;
    }
    // Programs that the batch file hands the argument on to read a backslash
    // run before a quote as an escape; doubling the run keeps it literal.
    if (c == '"') line.append(backslashes, '\\');
    backslashes = 0;
    if (c == '"') {
      line += "\"\"";
    } else if (c == '%') {
      // "%%cd:~,%" expands to nothing and stops cmd from reading %NAME% as
      // a variable reference.
      line += "%%cd:~,%";
    } else {
      line += c;
    }
  }
  line.append(backslashes, '\\');
  line += '"';
}

bool ends_with_ignoring_ascii_case(std::string_view text, std::string_view ending) {
  if (text.size() < ending.size()) return false;
  const std::string_view tail = text.substr(text.size() - ending.size());
  for (std::size_t i = 0; i < ending.size(); ++i) {
    const char c = tail[i];
    const char lower = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    if (lower != ending[i]) return false;
  }
  return true;
}

std::string_view character_name(char c) {
  switch (c) {
    case '\n': return "换行符（LF）";
    case '\r': return "回车符（CR）";
    case '\0': return "空字符（NUL）";
    case '"': return "双引号";
    default: return "不能传递的字符";
  }
}

// The value packs the position above the character's byte.
class BatchArgumentCategory : public std::error_category {
 public:
  const char* name() const noexcept override { return "ks.batch_argument"; }
  std::string message(int value) const override {
    const auto position = static_cast<unsigned>(value) >> 8;
    const std::string_view character = character_name(static_cast<char>(value & 0xff));
    std::string text;
    if (position == 0) {
      text = "批处理文件的路径含有" + std::string(character) + "，无法安全地交给 cmd 运行，请换一个路径后再试";
    } else {
      text = "第 " + std::to_string(position) + " 个参数含有" + std::string(character) +
             "，无法安全地传给批处理文件，请去掉这个字符后再试";
    }
    return text + "（batch file arguments are invalid）";
  }
};

// The first character of `text` that would end cmd's command line.
std::optional<char> line_breaking_character(std::string_view text) {
  const std::size_t at = text.find_first_of(std::string_view("\0\r\n", 3));
  if (at == std::string_view::npos) return std::nullopt;
  return text[at];
}

}  // namespace

std::error_code batch_argument_error(std::size_t position, char character) {
  static const BatchArgumentCategory category;
  constexpr std::size_t kLargestPosition = 0x7fffff;
  const std::size_t kept = std::min(position, kLargestPosition);
  return {static_cast<int>((kept << 8) | static_cast<unsigned char>(character)), category};
}

std::string quote_windows_argument(std::string_view arg) {
  if (!arg.empty() && arg.find_first_of(" \t\n\v\"") == std::string_view::npos) return std::string(arg);
  std::string quoted = "\"";
  std::size_t backslashes = 0;
  for (const char c : arg) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    // A backslash run counts double only before a quote.
    quoted.append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
    backslashes = 0;
    quoted += c;
  }
  quoted.append(2 * backslashes, '\\');
  quoted += '"';
  return quoted;
}

std::string windows_command_line(std::string_view program, const std::vector<std::string>& args) {
  std::string line = quote_windows_argument(program);
  for (const std::string& arg : args) {
    line += ' ';
    line += quote_windows_argument(arg);
  }
  return line;
}

std::expected<std::string, std::error_code> quote_for_cmd(std::string_view script,
                                                          const std::vector<std::string>& args) {
  // A line break ends the command that cmd runs; what follows would run as a
  // further command. A file name cannot hold a quote.
  if (const auto breaking = line_breaking_character(script)) return std::unexpected(batch_argument_error(0, *breaking));
  if (script.find('"') != std::string_view::npos) return std::unexpected(batch_argument_error(0, '"'));
  // cmd strips the outer pair of quotes after /c and runs the rest as is.
  std::string line = "cmd.exe /e:ON /v:OFF /d /c \"";
  append_cmd_quoted(line, script);
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (const auto breaking = line_breaking_character(args[i])) {
      return std::unexpected(batch_argument_error(i + 1, *breaking));
    }
    line += ' ';
    append_cmd_quoted(line, args[i]);
  }
  line += '"';
  return line;
}

bool is_batch_file(std::string_view file_name) {
  return ends_with_ignoring_ascii_case(file_name, ".bat") || ends_with_ignoring_ascii_case(file_name, ".cmd");
}

}  // namespace ks::platform
