#pragma once
// One installer per build-environment component, for the setup worker: a
// JDK 17 and the Flutter SDK from the download mirrors, the Android SDK from
// Google's command-line tools and its SDK manager, Git and the Visual Studio
// C++ build tools through winget. Everything but the winget packages goes
// into the user's own folders and the user's environment. Runs on the setup
// worker thread; its children run through run_command, so cancel_build
// reaches them.
#include <expected>
#include <string>

#include "process/process_runner.h"

namespace ks {

// What an installer did when it did not fail (a failure is a message).
struct InstallOutcome {
  enum class Kind { installed, nothing_to_do, manual_step };
  Kind kind = Kind::installed;
  std::string note;  // for nothing_to_do and manual_step

  static InstallOutcome installed() { return {Kind::installed, {}}; }
  static InstallOutcome nothing_to_do(std::string note) { return {Kind::nothing_to_do, std::move(note)}; }
  static InstallOutcome manual_step(std::string note) { return {Kind::manual_step, std::move(note)}; }
};

using InstallResult = std::expected<InstallOutcome, std::string>;

// Creates the setup folder, then installs the component with this id
// ("jdk", "flutter", "android", "git", "vs"; "xcode" and "cocoapods" have
// nothing to do here). Messages: "创建临时目录失败: " + error,
// "未知的安装项 " + id, and those of each installer.
InstallResult setup_install_item(TaskContext& context, const std::string& id);

// The current stable Flutter archive of the release index.
struct FlutterRelease {
  std::string url;
  std::string label;   // version + " (x64)"
  std::string sha256;  // empty when the index gives none
};

// Messages: fetch_text's, "解析 Flutter 版本列表失败: " + error,
// "没有找到 stable 版本", "没有找到适合本机的 Flutter 安装包", "版本信息缺少下载地址".
std::expected<FlutterRelease, std::string> flutter_stable_release();

}  // namespace ks
