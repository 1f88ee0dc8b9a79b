/*
 * Asks a Mac over ssh which tools it has and explains a failed call. remote_check sends the probe
 * script to the login shell, then either reads the labelled lines of the answer through
 * probe_value or matches ssh's error text against a table of known failures.
 */
#include "remote/remote_check.h"

#include "process/process_runner.h"
#include "util/text_lines.h"
#include "util/utf8.h"

namespace ks {
namespace {

// With quotes_last_line the message ends in an open "（"; ssh_failure_message adds ssh's last line
// and the closing "）".
struct Hint {
  std::vector<std::string_view> markers;
  std::string_view message;
  bool quotes_last_line;
};

// The last line of the trimmed error text, trimmed.
std::string_view last_line(std::string_view text) {
  // Relies on trimmed input: a line break at the end would leave an empty last line.
  const std::size_t lf = text.rfind('\n');
  return utf8::trim(lf == std::string_view::npos ? text : text.substr(lf + 1));
}

RemoteCheckResult read_probe(std::string_view output) {
  return {probe_value(output, "MACOS"), probe_value(output, "FLUTTER"), probe_value(output, "XCODE"),
          probe_value(output, "POD")};
}

}  // namespace

std::string probe_script() {
  // Each label is echoed even when its tool is missing, which leaves the value empty. `head -n 1`
  // keeps an answer of several lines to one.
  return "echo \"MACOS=$(sw_vers -productVersion 2>/dev/null)\"\n"
         "echo \"FLUTTER=$(flutter --version 2>/dev/null | head -n 1)\"\n"
         "echo \"XCODE=$(xcodebuild -version 2>/dev/null | head -n 1)\"\n"
         "echo \"POD=$(pod --version 2>/dev/null)\"";
}

std::string probe_value(std::string_view output, std::string_view key) {
  for (const std::string_view line : split_lines(output)) {
    // Lines that the user's shell start-up prints are passed over, since they lack the label. The
    // length test comes first so that the index stays inside the line.
    if (line.size() > key.size() && line.starts_with(key) && line[key.size()] == '=') {
      return std::string(utf8::trim(line.substr(key.size() + 1)));
    }
  }
  return "";
}

std::string ssh_failure_message(std::string_view stderr_text) {
  static const Hint kHints[] = {
      {{"Permission denied"},
       "免密登录还没配置好：请在「设置 → 远程 Mac」点「配置免密登录」，输入一次 Mac 的登录密码",
       false},
      {{"Connection refused"}, "Mac 拒绝连接：请在 Mac 的「系统设置 → 通用 → 共享」里打开「远程登录」", false},
      {{"timed out", "No route", "Could not resolve", "not known"},
       "连不上这台 Mac：请确认地址正确、两台电脑在同一网络，且 Mac 没有休眠（",
       true},
      {{"Host key verification failed", "REMOTE HOST IDENTIFICATION HAS CHANGED"},
       "这台 Mac 的身份指纹变了（可能重装过系统）。请删除 ~/.ssh/known_hosts 里对应的那一行后重试",
       false},
  };
  const std::string_view error = utf8::trim(stderr_text);
  const std::string_view last = last_line(error);
  // The first matching entry decides, so the table's order counts when an error text holds several
  // markers.
  for (const Hint& hint : kHints) {
    for (const std::string_view marker : hint.markers) {
      if (error.find(marker) == std::string_view::npos) continue;
      if (!hint.quotes_last_line) return std::string(hint.message);
      return std::string(hint.message) + std::string(last) + "）";
    }
  }
  if (error.empty()) return "连接远程 Mac 失败";
  return "连接远程 Mac 失败：" + std::string(last);
}

std::expected<RemoteCheckResult, std::string> remote_check(const SshTarget& target, LongTaskState* task_state) {
  // ssh that gave up at once (refused connection, changed host key) never
  // reads the script: its error text, not the write, tells why.
  const auto ran = run_capture(
      remote_script_command(target),
      {remote_script_input(probe_script()), task_state, "无法启动 ssh（Windows 需要启用系统自带的 OpenSSH 客户端）"});
  if (!ran) return std::unexpected(ran.error());
  // A MACOS= line proves that the script ran, so a failing exit code alone is then not treated as
  // a connection error.
  if (!ran->success && ran->stdout_text.find("MACOS=") == std::string::npos) {
    return std::unexpected(ssh_failure_message(ran->stderr_text));
  }
  RemoteCheckResult result = read_probe(ran->stdout_text);
  // Reached when the login works but `sw_vers` gives nothing, as on a Linux machine.
  if (result.macos.empty()) return std::unexpected("连上了，但对方不是 macOS，只有 Mac 才能打包 iOS");
  return result;
}

}  // namespace ks
