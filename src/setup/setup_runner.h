#pragma once
// The environment setup as one long task: start_setup checks its argument
// and the long-task guard, then a worker installs the requested components
// one after another in a fixed order, reports each as "setup:item" events and
// its log as "setup:log" lines, tells Flutter where the Android SDK and the
// JDK are, and ends with "setup:done" (true when nothing failed and nothing
// was cancelled). The command cancel_build stops it (cancel_long_task,
// process/long_task.h): the running child's tree is killed and the
// components not yet started are reported "skipped" with "已取消".
#include <expected>
#include <string>
#include <vector>

#include "process/process_runner.h"
#include "util/record.h"

namespace ks {

// Payload of "setup:item": one component's state ("running", "success",
// "failed", "manual", "skipped") with its message.
struct SetupItem {
  std::string item;
  std::string status;
  std::string message;

  static constexpr std::string_view record_name = "SetupItem";
  static constexpr auto fields = std::tuple{field("item", &SetupItem::item), field("status", &SetupItem::status),
                                            field("message", &SetupItem::message)};
};

// The display label of a component id ("jdk" gives "JDK 17"); any other
// text is given back unchanged.
std::string env_item_label(const std::string& id);

// The known ids among `requested`, each once, in the install order jdk,
// flutter, android, git, vs, xcode, cocoapods.
std::vector<std::string> ordered_setup_items(const std::vector<std::string>& requested);

// Runs `flutter config` with the Android SDK and the last installed JDK
// found; nothing when Flutter or both of them are missing.
std::expected<void, std::string> flutter_config_sdk_paths(TaskContext& context);

// Messages: "没有需要安装的项目", kBusyMessage (process/long_task.h), a
// thread start failure.
std::expected<void, std::string> start_setup(App& app, std::shared_ptr<LongTaskState> state,
                                             std::vector<std::string> items);

}  // namespace ks
