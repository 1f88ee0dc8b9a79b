#pragma once
// Running external tools: with their output as live log events (run_command,
// for long tasks) or captured whole (run_capture, for short queries). Output
// is read line by line as UTF-8; a line that is not UTF-8 is read in the
// console's code page where the system has one (Windows: OEM, then ANSI),
// else its ill-formed bytes become U+FFFD.
#include <chrono>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "command/app.h"
#include "platform/process.h"
#include "process/long_task_state.h"
#include "process/tool_command.h"
#include "util/record.h"

namespace ks {

// Payload of the log events (label + ":log"): one line of a long task's log.
struct LogLine {
  std::string line;
  std::string level;

  static constexpr std::string_view record_name = "LogLine";
  static constexpr auto fields = std::tuple{field("line", &LogLine::line), field("level", &LogLine::level)};
};

// What a long task hands to its helpers.
struct TaskContext {
  App* app;
  std::string label;  // "build", "setup" or "ai"
  std::filesystem::path cwd;
  std::shared_ptr<LongTaskState> state;

  // Whether the user has asked to cancel the task.
  bool cancelled() const { return state->cancel_requested.load(); }
};

// LogLevel words: "info", "step", "cmd", "stderr", "progress", "warn",
// "error", "ok". Sends label + ":log" with a LogLine.
void emit_log(const TaskContext& context, std::string_view level, std::string_view line);

// Starts the tool in context.cwd and sends each line of its output as a log
// event ("info" for standard output, "stderr" for standard error, "progress"
// for a line ending in a percentage) after a "cmd" line naming the command
// (unless command.show_command_line is off).
// `input` is written to the child only when `stdin_source` is a new pipe; an
// existing handle is taken over. The child's id sits in state.child_pid while
// it runs, so that cancel_long_task can kill it. Once the child has ended (or
// been killed), its output is read for kOutputGrace more at most: a
// descendant that lives on holding the pipes (a daemon in a session of its
// own) cannot hold the task. True when the exit code is 0.
// Errors: "启动命令失败: " + the start error, "等待进程失败: " + the wait error.
std::expected<bool, std::string> run_command(TaskContext& context, const PreparedCommand& command,
                                             platform::ChildStdin stdin_source,
                                             std::optional<std::string> input = std::nullopt);

// Starts a prepared command in its own folder (the program looked up as
// run_command does) with standard output and standard error as pipes and no
// log events; for a child whose output feeds another child's input. The
// caller waits for it and reaps it.
// Error: the start error's text, such as program_not_found_text's.
std::expected<platform::Child, std::string> start_tool(const PreparedCommand& command,
                                                       platform::ChildStdin stdin_source);

// Whether an output line is a progress line such as "45.6%" or "### 12%".
bool is_progress_line(std::string_view line);

inline constexpr std::chrono::milliseconds kOutputGrace{2000};

struct CapturedOutput {
  bool success = false;          // exit code 0
  std::optional<int> exit_code;  // nothing when a signal ended the child
  std::string stdout_text;       // decoded line by line, as the runner reads output
  std::string stderr_text;
  std::string stdout_bytes;  // exactly as received
};

struct CaptureOptions {
  // Written to the child's standard input (a new pipe), which then closes;
  // without it the child reads what the command's stdin_mode gives.
  std::optional<std::string> input;
  // A long task's state: the child then sits in its child slot while it
  // runs, so that cancel_long_task kills it. Nothing for a child outside a task.
  LongTaskState* task_state = nullptr;
  // The first part of the start error's message.
  std::string_view start_failure = "执行命令失败";
};

// Runs the tool to its end and captures both outputs.
// Error: options.start_failure + ": " + the start error's text;
// "执行命令失败: " + the wait error's text.
std::expected<CapturedOutput, std::string> run_capture(const PreparedCommand& command, CaptureOptions options = {});

}  // namespace ks
