#pragma once
// What the command filter lets each tool-chain program do: an allow list of
// the forms (sub-commands, options and the kinds of their values) that a
// repair of the build environment needs, such as version queries, cache
// clean-up, licences and the tool chain's own packages and variables. A
// program that runs code it is handed (a JVM, Dart, Gradle tasks, Ruby,
// Homebrew, xcrun) has no form that does so. For command_filter.cpp; the
// values of the tool chain's variables and folders are judged by
// step_variables.h, which looks at the file system.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ks::ai {

// Whether the filter lets `name` (a program name, path and ".bat"/".exe"
// removed) run in any form.
bool is_tool_chain_program(std::string_view name);

// The refusal for a tool-chain program's arguments, or nothing when they make
// one of its forms. flutter's arguments, and dart's for the rule of no
// dependency change, are read as their batch files receive them.
std::optional<std::string> check_program_form(std::string_view name, const std::vector<std::string>& args);

// The forms of every program, as offered to the AI service: one line per
// program, "name form；name form；…" in the table's own notation ("<kind>" a
// value, "[-option]" an option that may be left out), then one line that
// says what each kind of value may be.
std::vector<std::string> program_form_lines();

// Whether the program with these arguments is a licence prompt that
// `yes |` or `echo y |` may answer.
bool is_licence_command(std::string_view name, const std::vector<std::string>& args);

}  // namespace ks::ai
