#pragma once
// Command lines for Windows programs: a program receives one text and splits
// it itself, so every argument must be quoted the way the receiver reads it.
// Pure text logic, the same on every system, so that it is tested everywhere.
#include <expected>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace ks::platform {

// One argument quoted as the C runtime's argument splitter reads it back:
// unchanged when it needs no quotes, else in quotes with every backslash run
// before a quote (or the end) doubled and every quote escaped.
std::string quote_windows_argument(std::string_view arg);

// The program and its arguments as one command line for an ordinary program.
std::string windows_command_line(std::string_view program, const std::vector<std::string>& args);

// Why a batch file cannot be started safely: the text (position) that holds
// a character cmd would read as the end of the command, or, in the file's
// own path, a quote. Position 0 is the batch file's path, 1 its first
// argument. The error's message says which and what to do, then "batch file
// arguments are invalid": "第 2 个参数含有换行符（LF），无法安全地传给批处理文件，
// 请去掉这个字符后再试（batch file arguments are invalid）".
std::error_code batch_argument_error(std::size_t position, char character);

// The command line that runs a batch file through cmd.exe with each argument
// reaching it as one argument and none able to add a further command: every
// argument quoted, quotes doubled, "%" neutralised. Arguments holding NUL, CR
// or LF cannot pass safely: batch_argument_error for the first such text.
std::expected<std::string, std::error_code> quote_for_cmd(std::string_view script,
                                                          const std::vector<std::string>& args);

// Whether Windows runs this file through the command interpreter (".bat" or
// ".cmd" in any letter case).
bool is_batch_file(std::string_view file_name);

}  // namespace ks::platform
