#pragma once
// The safety filter for repair commands that the AI assistant proposes: only
// short tool-chain commands that change the build environment, never the
// project, may run. It reads no setting; the file system only to see
// whether a JDK, Android SDK or Android Studio folder that a step names
// holds that tool, and the tool chain's variables only to find the Android
// SDK in use, the one sdkmanager's --sdk_root may name (step_variables.h).
// rm, cd, echo, which and where pass by name only (the runner's own), and
// no word may be empty. Callable from any thread.
//
// Besides the refusals of the rule set (command substitution, redirection,
// administrator rights, programs outside the tool chain, project files,
// deletions outside the known cache folders, git other than config,
// dependency changes), every program may run only in the forms of its allow
// list (command_filter_forms.h), standard input may only answer a licence
// prompt (`yes |`, `echo y |`), and the filter refuses what would make the
// shell run something other than the text it checked: escape and expansion
// characters of cmd (^ % !), control characters and full-width look-alikes
// of shell punctuation, "~" anywhere but the start of a word or a folder on a
// path, programs on network paths, a variable other than the tool chain's
// own set before a program runs or with setx, and one of those with a value
// other than a built-in mirror, an official address or a folder holding its
// tool, flutter sub-commands hidden behind options, and git config other
// than writing a build-environment key for the user. Nor may a step print
// what could hold secrets: set and export only set variables, git config
// reads nothing back, keytool connects to no server.
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ai/command_plan.h"

namespace ks::ai {

// The refusal message, or nothing when the command may run.
std::optional<std::string> check_command_safety(std::string_view command);

// The same check, with what it read: the plan of sub-commands that the repair
// step runner runs (command_plan.h) when the command may run, else the
// refusal message.
std::expected<CommandPlan, std::string> plan_command(std::string_view command);

// What the filter lets run, as the AI service is told: a line per program
// with its forms (command_filter_forms.h), git's, rm's caches
// (cache_removal.h), the variables a step may set, the licence answers, and
// a last line that says what each kind of value may be.
std::vector<std::string> allowed_command_lines();

// The separator pattern the command line is cut at, and the pieces between.
struct CommandPiece {
  std::string text;
  std::string separator;  // what followed the piece: "&&", "||", ";", "&", "|", "\n" or "" at the end
};
std::vector<CommandPiece> cut_at_separators(std::string_view text);

}  // namespace ks::ai
