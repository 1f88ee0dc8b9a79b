#pragma once
// The long-task guard around LongTaskState: at most one build, environment setup
// or AI repair step runs at a time, its worker always sends its final event
// and frees the guard, and cancel_long_task reaches the child it runs.
#include <chrono>
#include <expected>
#include <functional>
#include <string>

#include "command/command_table.h"
#include "process/process_runner.h"
#include "util/json.h"

namespace ks {

// The worker's side: sends label + ":done" once, then clears `busy`, on
// every way out of the worker (an exception included).
class LongTaskGuard {
 public:
  LongTaskGuard(const TaskContext& context, Json fallback_result);
  ~LongTaskGuard();
  LongTaskGuard(const LongTaskGuard&) = delete;
  LongTaskGuard& operator=(const LongTaskGuard&) = delete;

  // Sends the final event with `result` and frees the guard; later calls do
  // nothing. Work after this call no longer holds the guard.
  void finish(const Json& result);

 private:
  const TaskContext& context_;
  Json fallback_result_;
  bool finished_ = false;
};

using LongTaskWorker = std::function<void(TaskContext&, LongTaskGuard&)>;

// The refusal of every long-task starter while another long task runs.
inline constexpr const char* kBusyMessage = "已有打包或安装任务正在进行";

// The starter's side, after it has checked its own arguments: takes `busy`
// (refused with kBusyMessage while another long task runs),
// clears the cancel flag and runs `worker` on a new thread under a
// LongTaskGuard whose final event carries `fallback_result` unless the worker
// finishes it itself. An exception out of the worker is logged at "error".
// `workers` counts the thread until it ends, after the guard. When the
// thread cannot be started, `busy` is freed again.
std::expected<void, std::string> start_long_task(TaskContext context, Json fallback_result, LongTaskWorker worker);

// Sets the cancel flag and kills the tree of the child that run_command
// runs right now, if any, holding the child_pid lock throughout.
void cancel_long_task(LongTaskState& state);

// For the end of the program: when a long task runs, cancels it and waits
// until its worker has freed the guard (at most `patience`), killing again
// any child it starts meanwhile, so that no child outlives the program.
void cancel_running_task(LongTaskState& state, std::chrono::milliseconds patience);

// The command cancel_build: cancel_long_task, answered inline with null.
void register_long_task_commands(CommandTable& table);

}  // namespace ks
