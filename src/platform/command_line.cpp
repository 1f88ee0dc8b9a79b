#include "platform/command_line.h"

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

}  // namespace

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

std::expected<std::string, std::string> quote_for_cmd(std::string_view script, const std::vector<std::string>& args) {
  // A line break ends the command that cmd runs; what follows would run as a
  // further command. A file name cannot hold a quote.
  const auto unsafe = [](std::string_view text) {
    return text.find_first_of(std::string_view("\0\r\n", 3)) != std::string_view::npos;
  };
  if (unsafe(script) || script.find('"') != std::string_view::npos) {
    return std::unexpected("batch file arguments are invalid");
  }
  // cmd strips the outer pair of quotes after /c and runs the rest as is.
  std::string line = "cmd.exe /e:ON /v:OFF /d /c \"";
  append_cmd_quoted(line, script);
  for (const std::string& arg : args) {
    if (unsafe(arg)) return std::unexpected("batch file arguments are invalid");
    line += ' ';
    append_cmd_quoted(line, arg);
  }
  line += '"';
  return line;
}

bool is_batch_file(std::string_view file_name) {
  return ends_with_ignoring_ascii_case(file_name, ".bat") || ends_with_ignoring_ascii_case(file_name, ".cmd");
}

}  // namespace ks::platform
