/*
 * Checks one repair command, picks the folder it runs in and runs it as a long task. ai_run_step
 * plans the command first, so a refused one returns its reason before any task starts. In the
 * task, run_step logs the command, runs the plan, takes over the variables setx stored, refreshes
 * the tool path and only then reports the end through the guard.
 */
#include "ai/repair_step.h"

#include "ai/command_filter.h"
#include "ai/step_runner.h"
#include "platform/known_folders.h"
#include "platform/user_environment.h"
#include "process/long_task.h"
#include "setup/user_env.h"
#include "util/files.h"
#include "util/path_text.h"
#include "util/utf8.h"

namespace ks::ai {
namespace {

namespace fs = std::filesystem;

// The path without "." and ".." names and without a trailing separator.
fs::path plain_folder(const fs::path& folder) {
  fs::path plain = folder.lexically_normal();
  // A path such as "a/b/" has no file name, and its parent is "a/b". A bare root has no relative
  // part and is kept as it is.
  if (!plain.has_filename() && plain.has_relative_path()) plain = plain.parent_path();
  return plain;
}

// The variables the step's setx made permanent, as the user's environment
// now holds them, taken into the program's own environment, so that the next
// check, build or step sees them as a newly started program would.
void adopt_user_variables(const CommandPlan& plan) {
  EnvVariables stored;
  for (const StepCommand& command : plan.commands) {
    if (command.program != "setx" || command.args.size() != 2) continue;
    const std::string& name = command.args[0];
    // Reads back what is really stored instead of trusting args[1], since the setx may have failed
    // or been skipped. A variable that is unset or unreadable is left out.
    if (auto value = platform::user_env_get(name); value && *value) stored.emplace_back(name, std::move(**value));
  }
  if (!stored.empty()) set_own_env(stored, {});
}

// Where the step runs, for its "$" line.
std::string working_folder_note(const StepPlaces& places) {
  if (places.project) return "（在项目文件夹 " + display_path(places.folder) + " 中执行）";
  return "（没有打开的项目，在用户主文件夹 " + display_path(places.folder) + " 中执行）";
}

void run_step(TaskContext& context, LongTaskGuard& guard, const std::string& command_text, const CommandPlan& plan,
              const StepPlaces& places) {
  emit_log(context, "cmd", "$ " + std::string(utf8::trim(command_text)) + working_folder_note(places));
  const bool success = run_plan(context, plan, places);
  if (success) {
    emit_log(context, "ok", "✔ 执行成功");
  } else {
    emit_log(context, "error", "✖ 执行失败");
  }
  // Done after a failure too, because a setx early in the plan may have succeeded before a later
  // command failed. The tool path is refreshed afterwards, with the new variables already in
  // place.
  adopt_user_variables(plan);
  refresh_tool_path();
  guard.finish(success);
}

}  // namespace

StepPlaces step_places(const std::string& cwd) {
  std::error_code error;
  const fs::path home =
      plain_folder(platform::known_folder(platform::KnownFolder::profile).value_or(fs::current_path(error)));
  const auto given = cwd.empty() ? std::nullopt : std::optional(path_from_text(cwd));
  // Two checks: the outer value is missing when cwd is empty, the inner one when its text gives no
  // path. Either case, or a folder that does not exist, falls back to the home folder with no
  // project.
  if (given && *given && is_existing_folder(**given)) {
    const fs::path project = plain_folder(fs::absolute(**given, error));
    return {project, project, home};
  }
  return {home, std::nullopt, home};
}

std::expected<void, std::string> ai_run_step(const std::string& command, const std::string& cwd, App& app,
                                             std::shared_ptr<LongTaskState> state) {
  auto plan = plan_command(command);
  if (!plan) return std::unexpected(std::move(plan.error()));
  StepPlaces places = step_places(cwd);
  TaskContext context{&app, "ai", places.folder, std::move(state)};
  // The task holds its own copies, as the references passed in may be gone when it runs. The
  // command text serves only the log; what runs is the checked plan.
  return start_long_task(std::move(context), false,
                         [command, plan = std::move(*plan), places](TaskContext& task, LongTaskGuard& guard) {
                           run_step(task, guard, command, plan, places);
                         });
}

}  // namespace ks::ai
