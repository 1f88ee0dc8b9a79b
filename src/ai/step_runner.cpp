#include "ai/step_runner.h"

#include <algorithm>
#include <array>

#include "ai/cache_removal.h"
#include "platform/environment.h"
#include "platform/folder_identity.h"
#include "platform/host_system.h"
#include "setup/download_sources.h"
#include "util/files.h"
#include "util/path_text.h"
#include "util/utf8.h"

namespace ks::ai {
namespace {

namespace fs = std::filesystem;

// False: the sub-command failed. An error: it was refused or could not
// start, which ends the step.
using Outcome = std::expected<bool, std::string>;

struct StepRun {
  TaskContext& context;
  StepPlaces places;
  std::vector<std::pair<std::string, std::string>> variables;  // set by set, export or a bare assignment
};

// rm, cd, echo, which and where (the filter lets them through by name only),
// set and export.
bool is_own_command(const StepCommand& command) {
  return is_runner_command(command.program) || command.program == "set" || command.program == "export";
}

// The user's own package mirror when the program has one (even empty),
// else the built-in mirror.
std::string pub_hosted_url() {
  if (auto own = platform::env_get("PUB_HOSTED_URL"); own && utf8::is_valid(*own)) return *own;
  return std::string(kPubMirror);
}

void keep_variables(StepRun& run, const std::vector<std::pair<std::string, std::string>>& variables) {
  for (const auto& [name, value] : variables) run.variables.emplace_back(name, with_home(value, run.places.home));
}

// set NAME=VALUE and export NAME=VALUE (the filter let only such words through).
Outcome set_variables(StepRun& run, const StepCommand& command) {
  for (const std::string& word : command.args) {
    const std::size_t equals = word.find('=');
    keep_variables(run, {{word.substr(0, equals), word.substr(equals + 1)}});
  }
  return true;
}

// Whether the folder lies in the open project, where both resolve.
bool is_in_project(const fs::path& folder, const StepPlaces& places) {
  const auto real = resolved_path(folder);
  const auto project = places.project ? resolved_path(*places.project) : std::nullopt;
  return real && project && platform::is_within_folder(*real, *project);
}

// cd, cd PATH, cd /d PATH: the folder of the sub-commands after it, always
// in the open project.
Outcome change_folder(StepRun& run, const StepCommand& command) {
  if (command.args.empty()) {
    emit_log(run.context, "info", display_path(run.places.folder));
    return true;
  }
  const std::string& word = command.args.back();
  const auto folder = step_path(word, run.places);
  if (!folder || !is_existing_folder(*folder)) {
    emit_log(run.context, "error", "cd 找不到文件夹 " + word);
    return false;
  }
  if (!is_in_project(*folder, run.places)) return std::unexpected("cd 只能进入本项目里的文件夹，不能进入 " + word);
  run.places.folder = *folder;
  return true;
}

Outcome echo(StepRun& run, const StepCommand& command) {
  std::string line;
  for (const std::string& word : command.args) line += (line.empty() ? "" : " ") + word;
  emit_log(run.context, "info", line);
  return true;
}

// which and where: the file each named program starts from.
Outcome locate(StepRun& run, const StepCommand& command) {
  bool all_found = true;
  for (const std::string& name : command.args) {
    const auto found = name.find_first_of("/\\") == std::string::npos ? find_tool_on_path(name) : std::nullopt;
    if (found) {
      emit_log(run.context, "info", display_path(*found));
    } else {
      emit_log(run.context, "error", "找不到程序 " + name);
      all_found = false;
    }
  }
  return all_found;
}

Outcome run_own_command(StepRun& run, const StepCommand& command) {
  if (command.program == "cd") return change_folder(run, command);
  if (command.program == "echo") return echo(run, command);
  if (command.program == "rm") return remove_caches(run.context, command, run.places);
  if (command.program == "which" || command.program == "where") return locate(run, command);
  return set_variables(run, command);
}

Outcome run_program(StepRun& run, const StepCommand& command) {
  const auto file = step_program_file(command, run.places);
  if (!file) return std::unexpected(file.error());
  std::vector<std::string> args;
  for (const std::string& word : command.args) args.push_back(with_home(word, run.places.home));
  if (auto refused = check_batch_words(*file, command.program_word, args)) return std::unexpected(*refused);

  PreparedCommand program = tool_command(platform::path_bytes(*file));
  program.args = std::move(args);
  program.show_command_line = false;
  program.set_env("PUB_HOSTED_URL", pub_hosted_url());
  for (const auto& [name, value] : run.variables) program.set_env(name, value);
  for (const auto& [name, value] : command.variables) program.set_env(name, with_home(value, run.places.home));
  TaskContext here = run.context;
  here.cwd = run.places.folder;
  auto input = command.input ? platform::ChildStdin::pipe() : platform::ChildStdin::null_device();
  return run_command(here, program, std::move(input), command.input);
}

Outcome run_sub_command(StepRun& run, const StepCommand& command) {
  if (command.program_word.empty()) {
    keep_variables(run, command.variables);
    return true;
  }
  return is_own_command(command) ? run_own_command(run, command) : run_program(run, command);
}

bool skipped(RunCondition when, bool succeeded) {
  return (when == RunCondition::after_success && !succeeded) || (when == RunCondition::after_failure && succeeded);
}

}  // namespace

bool run_plan(TaskContext& context, const CommandPlan& plan, StepPlaces places) {
  StepRun run{context, std::move(places), {}};
  bool succeeded = true;
  for (const StepCommand& command : plan.commands) {
    if (context.cancelled()) return false;
    if (skipped(command.when, succeeded)) continue;
    const Outcome outcome = run_sub_command(run, command);
    if (!outcome) {
      emit_log(context, "error", outcome.error());
      return false;
    }
    succeeded = *outcome;
  }
  return succeeded;
}

}  // namespace ks::ai
