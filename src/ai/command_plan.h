#pragma once
// A repair command as the safety filter read it: the sub-commands in order,
// each with its leading variables, its program word and its argument words
// exactly as checked, when it runs after the one before, and the answer a
// licence prompt gets on standard input. The repair step runner runs this
// plan itself; no shell reads the command text again. Plain data, built by
// plan_command (command_filter.h); callable from any thread.
#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ks::ai {

// The programs the repair step runner always does itself, never a program
// file of that name; written with a folder, the filter refuses them.
inline constexpr std::array<std::string_view, 5> kRunnerCommands = {"rm", "cd", "echo", "which", "where"};

inline bool is_runner_command(std::string_view program) {
  return std::ranges::find(kRunnerCommands, program) != kRunnerCommands.end();
}

// When a sub-command runs, after the one before it: always (";", "&" and a
// line feed), only after a success ("&&") or only after a failure ("||").
// A skipped sub-command leaves the last outcome as it was.
enum class RunCondition { always, after_success, after_failure };

struct StepCommand {
  RunCondition when = RunCondition::always;
  // Leading NAME=VALUE words, in order: for this program only, or, when
  // there is no program word, for the sub-commands after it.
  std::vector<std::pair<std::string, std::string>> variables;
  std::string program_word;  // as written: a name or a path; empty when there is none
  std::string program;       // the name the filter checked (no folder, ".bat"/".exe" removed)
  std::vector<std::string> args;
  // What standard input gives: the answers of `yes |` or `echo y |` in front
  // of a licence prompt; nothing is the null device.
  std::optional<std::string> input;
};

struct CommandPlan {
  std::vector<StepCommand> commands;  // empty sub-commands left out
};

}  // namespace ks::ai
