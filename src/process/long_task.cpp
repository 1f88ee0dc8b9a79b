#include "process/long_task.h"

#include <exception>
#include <thread>

#include "util/detached_thread.h"

namespace ks {

LongTaskGuard::LongTaskGuard(const TaskContext& context, Json fallback_result)
    : context_(context), fallback_result_(std::move(fallback_result)) {}

LongTaskGuard::~LongTaskGuard() { finish(fallback_result_); }

void LongTaskGuard::finish(const Json& result) {
  if (finished_) return;
  finished_ = true;
  context_.app->emit(context_.label + ":done", result);
  context_.state->busy.store(false);
}

std::expected<void, std::string> start_long_task(TaskContext context, Json fallback_result, LongTaskWorker worker) {
  LongTaskState& state = *context.state;
  if (state.busy.exchange(true)) return std::unexpected(kBusyMessage);
  state.cancel_requested.store(false);
  ++state.workers;
  auto started = start_detached_thread([context = std::move(context), fallback_result = std::move(fallback_result),
                                        worker = std::move(worker)]() mutable {
    {
      LongTaskGuard guard(context, std::move(fallback_result));
      try {
        worker(context, guard);
      } catch (const std::exception& error) {
        emit_log(context, "error", std::string("内部错误: ") + error.what());
      } catch (...) {
        emit_log(context, "error", "内部错误");
      }
    }
    --context.state->workers;
  });
  if (!started) {
    --state.workers;
    state.busy.store(false);
  }
  return started;
}

void cancel_long_task(LongTaskState& state) {
  state.cancel_requested.store(true);
  std::lock_guard lock(state.child_pid_mutex);
  // Ends the child's whole tree while holding the slot, so that the id cannot
  // be given to another process meanwhile: on Windows the child's Job object
  // is ended (the platform's job table lock is taken inside this one, never
  // the other way round), on Linux its process group.
  if (state.child_pid) platform::kill_process_tree(*state.child_pid);
}

void cancel_running_task(LongTaskState& state, std::chrono::milliseconds patience) {
  if (!state.busy.load()) return;
  const auto deadline = std::chrono::steady_clock::now() + patience;
  do {
    cancel_long_task(state);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  } while (state.busy.load() && std::chrono::steady_clock::now() < deadline);
}

namespace {

CommandResult cancel_long_task_command(const CommandArgs&, CommandContext& context) {
  cancel_long_task(*context.state);
  return Json(nullptr);
}

}  // namespace

void register_long_task_commands(CommandTable& table) {
  table.add("cancel_build", Answered::inline_on_caller, cancel_long_task_command);
}

}  // namespace ks
