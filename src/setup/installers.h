#pragma once
// One installer per build-environment component, for the setup worker: a
// JDK 17 and the Flutter SDK from the download mirrors, the Android SDK from
// Google's command-line tools and its SDK manager, Git and the Visual Studio
// C++ build tools through winget. Everything but the winget packages goes
// into the user's own folders and the user's environment. Runs on the setup
// worker thread; its children run through run_command, so cancel_long_task
// reaches them.
#include <expected>
#include <span>
#include <string>
#include <string_view>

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

// One installable component: its id (as the interface and the AI diagnosis
// name it), its label in the installation log, and its installer.
struct SetupComponent {
  std::string_view id;
  std::string_view label;
  InstallResult (*install)(TaskContext& context);
};

// Every installable component, in install order: jdk, flutter, android,
// git, vs, xcode, cocoapods ("xcode" and "cocoapods" have nothing to do here).
std::span<const SetupComponent> setup_components();

// The component with this id, or null.
const SetupComponent* find_setup_component(std::string_view id);

// Creates the setup folder, then installs the component with this id.
// Messages: "创建临时目录失败: " + error, "未知的安装项 " + id, and those of
// each installer.
InstallResult setup_install_item(TaskContext& context, const std::string& id);

}  // namespace ks
