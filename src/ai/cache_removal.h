#pragma once
// rm as a repair step runs it, without any rm program: each path exactly as
// the safety filter checked it, relative to the step's current folder, and
// never through a link. A path that is a link, or that reaches its target
// through one (a project's `build` or `ios/Pods` linked to a folder
// elsewhere), is refused before anything is removed; inside a removed
// folder a link is removed itself, never followed. Runs on the step's
// worker thread.
//
// Messages: "rm 不能删除链接或经过链接的路径：" + path (refused: the step ends);
// logged as failures: "rm 找不到 " + path, "rm 不能删除文件夹（需要 -r）：" + path,
// "rm 删除失败 " + path + ": " + the system's error text.
#include <expected>
#include <string>

#include "ai/command_plan.h"
#include "ai/step_program.h"
#include "process/process_runner.h"

namespace ks::ai {

// Removes the paths of an `rm` sub-command. True when every path is gone (a
// missing one counts with -f), false after a failure; the refusal when a
// path is or passes through a link.
std::expected<bool, std::string> remove_caches(TaskContext& context, const StepCommand& command,
                                               const StepPlaces& places);

}  // namespace ks::ai
