#pragma once
// Running external tools: with their output as live log events (run_command,
// for long tasks) or captured whole (run_capture, for short queries).
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "builder/build_state.h"
#include "lib/app.h"
#include "util/tool_command.h"

namespace ks {

// What a long task hands to its helpers.
struct TaskContext {
  App* app;
  std::string label;  // "build", "setup" or "ai"
  std::filesystem::path cwd;
  std::shared_ptr<BuildState> state;
};

// LogLevel words: "info", "step", "cmd", "stderr", "progress", "warn",
// "error", "ok". Sends label + ":log" with {"line", "level"}.
void emit_log(const TaskContext& context, std::string_view level, std::string_view line);

struct CapturedOutput {
  bool success = false;       // exit code 0
  std::string stdout_text;    // decoded, ill-formed bytes as U+FFFD
  std::string stderr_text;
  std::string stdout_bytes;   // exactly as received
};

// Runs the tool to its end and captures both outputs.
// Error: "执行命令失败: " + the start error's text.
std::expected<CapturedOutput, std::string> run_capture(const PreparedCommand& command);

}  // namespace ks
