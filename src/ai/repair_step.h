#pragma once
// Runs one repair command that the AI proposed and the safety filter let
// through, as the long task "ai": the step runner (step_runner.h) runs the
// sub-commands the filter read, in the open project's folder (the user's
// home folder when there is none); the log opens with "$ ", the command as
// the user reads it and which of the two folders it runs in, output goes out
// as "ai:log" lines, and "ai:done" carries whether the last sub-command that
// ran exited with 0.
//
// ai_run_step answers at once on the calling thread; the command runs on a
// worker thread of its own under the long-task guard, so it never runs beside
// a build or an installation.
//
// Messages (nothing started): the filter's refusal, kBusyMessage
// (process/long_task.h) or "failed to spawn thread: …".
#include <expected>
#include <string>

#include "ai/step_program.h"
#include "process/process_runner.h"

namespace ks::ai {

// Where a step starts: `cwd` as its folder and project when it names an
// existing folder, else the user's home folder without a project.
StepPlaces step_places(const std::string& cwd);

std::expected<void, std::string> ai_run_step(const std::string& command, const std::string& cwd, App& app,
                                             std::shared_ptr<LongTaskState> state);

}  // namespace ks::ai
