#pragma once
// Runs the plan of an approved repair command (command_plan.h) itself, one
// sub-command after another, on the calling thread (a repair step's
// worker): `&&`, `||` and `;` decide what runs next, each program starts
// from its own file (step_program.h) with the words the filter checked as
// its arguments and its variables in its environment, a licence prompt gets
// its answers on standard input, and the step's own commands (cd, echo, rm,
// which, where, set, export) are done here. No shell reads any of it.
// Output goes out as the context's log lines.
//
// Messages, logged at "error" (the step then ends): those of
// step_program.h and cache_removal.h, run_command's start and wait errors,
// "cd 只能进入本项目里的文件夹，不能进入 " + path (a cd never leaves the open
// project, links resolved; without a project there is no cd).
// Logged as failures: "cd 找不到文件夹 " + path, "找不到程序 " + name.
#include "ai/command_plan.h"
#include "ai/step_program.h"
#include "process/process_runner.h"

namespace ks::ai {

// Whether the last sub-command that ran succeeded (true when none ran);
// false as soon as a sub-command is refused or cannot start, or the task is
// cancelled. Every program gets PUB_HOSTED_URL: the program's own value
// (even empty) when it has one, else the built-in pub mirror.
bool run_plan(TaskContext& context, const CommandPlan& plan, StepPlaces places);

}  // namespace ks::ai
