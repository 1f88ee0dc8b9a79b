#include "ai/repair_step.h"

#include "ai/command_filter.h"
#include "platform/environment.h"
#include "platform/known_folders.h"
#include "process/flutter_mirrors.h"
#include "process/long_task.h"
#include "util/utf8.h"

namespace ks::ai {
namespace {

namespace fs = std::filesystem;

// The user's own package mirror when the program has one (even empty),
// else the built-in mirror.
std::string pub_hosted_url() {
  if (auto own = platform::env_get("PUB_HOSTED_URL"); own && utf8::is_valid(*own)) return *own;
  return std::string(kPubMirror);
}

void run_step(TaskContext& context, LongTaskGuard& guard, const std::string& command_text) {
  PreparedCommand command = command_processor_command(command_processor_line(command_text));
  command.set_env("PUB_HOSTED_URL", pub_hosted_url());
  const auto outcome = run_command(context, command, platform::ChildStdin::null_device());
  if (!outcome) emit_log(context, "error", outcome.error());
  const bool success = outcome.value_or(false);
  if (success) {
    emit_log(context, "ok", "✔ 执行成功");
  } else {
    emit_log(context, "error", "✖ 执行失败");
  }
  refresh_tool_path();
  guard.finish(success);
}

}  // namespace

fs::path step_folder(const std::string& cwd) {
  std::error_code error;
  if (!cwd.empty() && fs::is_directory(fs::path(cwd), error)) return fs::path(cwd);
  return platform::known_folder(platform::KnownFolder::profile).value_or(fs::current_path(error));
}

std::expected<void, std::string> ai_run_step(const std::string& command, const std::string& cwd, App& app,
                                             std::shared_ptr<BuildState> state) {
  if (auto refused = check_command_safety(command)) return std::unexpected(std::move(*refused));
  TaskContext context{&app, "ai", step_folder(cwd), std::move(state)};
  return start_long_task(std::move(context), false,
                         [command](TaskContext& task, LongTaskGuard& guard) { run_step(task, guard, command); });
}

}  // namespace ks::ai
