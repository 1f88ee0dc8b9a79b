#pragma once
// The check of the remote Mac: one ssh call running the probe script in the
// Mac user's login shell, its KEY=value answer read into RemoteCheckResult,
// and ssh's failures turned into hints that say what to do. Blocks the
// calling thread until ssh has ended.
//
// Messages: "无法启动 ssh（Windows 需要启用系统自带的 OpenSSH 客户端）: …",
// "执行命令失败: …" (waiting for ssh failed),
// "连上了，但对方不是 macOS，只有 Mac 才能打包 iOS", and the hints of
// ssh_failure_message.
#include <expected>
#include <string>
#include <string_view>

#include "process/long_task_state.h"
#include "remote/ssh_target.h"
#include "util/record.h"

namespace ks {

// What the probe found on the Mac; an empty flutter, xcode or cocoapods means
// the tool is missing there.
struct RemoteCheckResult {
  std::string macos;
  std::string flutter;
  std::string xcode;
  std::string cocoapods;

  static constexpr std::string_view record_name = "RemoteCheckResult";
  static constexpr auto fields =
      std::tuple{field("macos", &RemoteCheckResult::macos), field("flutter", &RemoteCheckResult::flutter),
                 field("xcode", &RemoteCheckResult::xcode), field("cocoapods", &RemoteCheckResult::cocoapods)};
};

// The probe script: MACOS=, FLUTTER=, XCODE= and POD= lines.
std::string probe_script();

// The value of the first line that begins exactly with key "=", trimmed;
// "" when there is none.
std::string probe_value(std::string_view output, std::string_view key);

// The user's message for a failed ssh call, from its standard error.
std::string ssh_failure_message(std::string_view stderr_text);

// Runs the probe on the Mac. A long task passes its state, so that
// cancel_long_task ends the probe; the Settings page's check passes none.
std::expected<RemoteCheckResult, std::string> remote_check(const SshTarget& target,
                                                           LongTaskState* task_state = nullptr);

}  // namespace ks
