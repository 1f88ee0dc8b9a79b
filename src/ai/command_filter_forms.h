#pragma once
// What the command filter lets each tool-chain program do: an allow list of
// the forms (sub-commands, options and the kinds of their values) that a
// repair of the build environment needs, such as version queries, cache
// clean-up, licences and the tool chain's own packages and variables. A
// program that runs code it is handed (a JVM, Dart, Gradle tasks, Ruby,
// Homebrew, xcrun) has no form that does so. Pure functions of their
// arguments, for command_filter.cpp.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ks::ai {

// Whether the filter lets `name` (a program name, path and ".bat"/".exe"
// removed) run in any form.
bool is_tool_chain_program(std::string_view name);

// The refusal for a tool-chain program's arguments, or nothing when they make
// one of its forms. flutter's arguments are read as its batch file receives
// them.
std::optional<std::string> check_program_form(std::string_view name, const std::vector<std::string>& args);

// Whether the program with these arguments is a licence prompt that
// `yes |` or `echo y |` may answer.
bool is_licence_command(std::string_view name, const std::vector<std::string>& args);

// Whether a variable may be set for a program run after it: one of the tool
// chain's variables (mirrors, SDK folders, proxies, language) with a value of
// its kind. Letter case of the name is ignored, as Windows does.
bool may_set_before_program(std::string_view name, std::string_view value);

}  // namespace ks::ai
