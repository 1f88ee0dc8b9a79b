/*
 * Runs the requested setup components as one long task. start_setup checks the request and hands a
 * closure to start_long_task; on the worker the ids are filtered and ordered, installed one by
 * one, and each result becomes an item event and a log line. A failed component does not stop the
 * ones after it, it makes the final result false. After the loop Flutter is told the SDK and JDK
 * paths, since the components may just have put them there.
 */
#include "setup/setup_runner.h"

#include <algorithm>

#include "platform/known_folders.h"
#include "process/flutter_locator.h"
#include "process/long_task.h"
#include "process/tool_command.h"
#include "setup/user_env.h"
#include "setup/installers.h"
#include "setup/java_locator.h"
#include "util/files.h"
#include "util/path_text.h"

namespace ks {
namespace {

void emit_setup_item(const TaskContext& context, const std::string& id, const char* status,
                     const std::string& message) {
  context.app->emit("setup:item", write_value(SetupItem{id, status, message}));
}

// Sends the component's outcome as its item event and its log line; true
// when it did not fail.
bool report_outcome(const TaskContext& context, const std::string& id, const InstallResult& result) {
  const std::string label = env_item_label(id);
  if (!result) {
    emit_setup_item(context, id, "failed", result.error());
    emit_log(context, "error", "✖ " + label + "：" + result.error());
    return false;
  }
  switch (result->kind) {
    case InstallOutcome::Kind::installed:
      emit_setup_item(context, id, "success", "");
      emit_log(context, "ok", "✔ " + label + " 安装完成");
      break;
    case InstallOutcome::Kind::nothing_to_do:
      emit_setup_item(context, id, "success", result->note);
      emit_log(context, "ok", "✔ " + label + "：" + result->note);
      break;
    // A manual step counts as not failed, so the task can finish true while the user still has
    // something to do.
    case InstallOutcome::Kind::manual_step:
      emit_setup_item(context, id, "manual", result->note);
      emit_log(context, "warn", "👉 " + result->note);
      break;
  }
  return true;
}

void run_setup_thread(TaskContext& context, LongTaskGuard& guard, const std::vector<std::string>& items) {
  bool all_ok = true;
  for (const std::string& id : ordered_setup_items(items)) {
    // The loop goes on after a cancel instead of breaking off, so that each component left gets
    // its own "skipped" event.
    if (context.cancelled()) {
      emit_setup_item(context, id, "skipped", "已取消");
      continue;
    }
    emit_setup_item(context, id, "running", "");
    emit_log(context, "step", "▶ " + env_item_label(id));
    if (!report_outcome(context, id, setup_install_item(context, id))) all_ok = false;
    // Done after a failed component too: the next installer and the lookups after the loop must
    // find tools that were just put on PATH.
    refresh_tool_path();
  }
  if (!context.cancelled()) {
    // A failure here is logged as a warning and leaves all_ok alone, so it does not turn a
    // successful setup into a failed one.
    if (auto configured = flutter_config_sdk_paths(context); !configured) {
      emit_log(context, "warn", "⚠ " + configured.error());
    }
  }
  // Cancellation is asked once more because the loop does not see a cancel that arrives during the
  // last component.
  guard.finish(all_ok && !context.cancelled());
}

}  // namespace

std::string env_item_label(const std::string& id) {
  const SetupComponent* component = find_setup_component(id);
  return component != nullptr ? std::string(component->label) : id;
}

std::vector<std::string> ordered_setup_items(const std::vector<std::string>& requested) {
  std::vector<std::string> ordered;
  // Walking the component table instead of the request gives the fixed order, drops unknown ids
  // and folds duplicates: "git", "jdk", "jdk", "foo" becomes "jdk", "git".
  for (const SetupComponent& component : setup_components()) {
    if (std::ranges::find(requested, component.id) != requested.end()) ordered.emplace_back(component.id);
  }
  return ordered;
}

std::expected<void, std::string> flutter_config_sdk_paths(TaskContext& context) {
  const auto flutter = find_flutter();
  if (!flutter) return {};
  std::vector<std::string> args;
  if (auto sdk = find_android_sdk()) args.push_back("--android-sdk=" + display_path(*sdk));
  if (const auto jdks = find_installed_jdks(); !jdks.empty()) args.push_back("--jdk-dir=" + display_path(jdks.back()));
  if (args.empty()) return {};
  PreparedCommand command = tool_command(display_path(*flutter));
  command.arg("config");
  for (std::string& arg : args) command.arg(std::move(arg));
  apply_mirror_env(command);
  const auto ran = run_command(context, command, platform::ChildStdin::null_device());
  if (!ran) return std::unexpected(ran.error());
  return {};
}

std::expected<void, std::string> start_setup(App& app, std::shared_ptr<LongTaskState> state,
                                             std::vector<std::string> items) {
  if (items.empty()) return std::unexpected("没有需要安装的项目");
  // Without a profile folder the children run in the temporary folder.
  auto folder = platform::known_folder(platform::KnownFolder::profile);
  if (!folder) {
    auto temp = temporary_folder();
    if (!temp) return std::unexpected(temp.error());
    folder = std::move(*temp);
  }
  TaskContext context{&app, "setup", std::move(*folder), std::move(state)};
  // The worker may still run after this call returns, so the closure owns the items instead of
  // referring to the parameter.
  return start_long_task(
      std::move(context), Json(false),
      [items = std::move(items)](TaskContext& task, LongTaskGuard& guard) { run_setup_thread(task, guard, items); });
}

}  // namespace ks
