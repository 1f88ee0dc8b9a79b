#pragma once
// Every external tool starts through tool_command, so that all of them see the
// cached tool search path, a usable LANG and no console window.
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/host_system.h"

namespace ks {

enum class StdinMode { null_device, pipe };

// A command ready to start. Callers add arguments, variables and a folder.
struct PreparedCommand {
  std::string program;  // a bare name, a relative or an absolute path
  std::vector<std::string> args;
  std::vector<std::pair<std::string, std::string>> env;  // set over the inherited environment
  StdinMode stdin_mode = StdinMode::null_device;
  std::optional<std::filesystem::path> cwd;
  // Whether run_command logs the "$" line naming the program and its
  // arguments; off where the caller has logged the command as the user wrote it.
  bool show_command_line = true;

  PreparedCommand& arg(std::string value) {
    args.push_back(std::move(value));
    return *this;
  }
  PreparedCommand& set_env(std::string name, std::string value) {
    env.emplace_back(std::move(name), std::move(value));
    return *this;
  }
};

// The program with PATH = tool_env(), LANG = "en_US.UTF-8" (Windows) or
// "C.UTF-8" (Linux) when the program's own LANG is missing, empty or not
// Unicode, standard input from the null device.
PreparedCommand tool_command(std::string program);

// Rebuilds the cached tool search path from the current environment.
void refresh_tool_path();
// Start-up: runs refresh_tool_path once on a detached thread.
// Error: "failed to spawn thread: " + the system's error text.
std::expected<void, std::string> start_tool_path_refresh();
// A copy of the cached tool search path (filled on first use).
std::string tool_env();
// The first existing file for `name` on the cached path: name.exe, name.bat,
// name.cmd, then the bare name, in each entry in turn.
std::optional<std::filesystem::path> find_executable(std::string_view name);

// The file that runs the tool `name` (no folder, no extension) from `folder`:
// the first startable one of name.exe, name.bat and name.cmd on Windows, of
// name elsewhere.
std::optional<std::filesystem::path> tool_file_in(const std::filesystem::path& folder, std::string_view name);
// The same in each absolute entry of the cached tool search path in turn. A
// relative entry is passed over: it would name a folder below whichever
// folder is current, such as a project's.
std::optional<std::filesystem::path> find_tool_on_path(std::string_view name);

// The platform's file name of a tool: "flutter.bat" on Windows, "flutter" here.
using platform::executable_name;

// The file that starting `command` runs, as an absolute path. A bare name is
// looked for in each entry of the command's PATH, then the program's own
// folder, then each entry of the program's own PATH; a name without a dot is
// tried with ".exe" first. A name with a folder part gets ".exe" when that
// file exists. Error: program_not_found_text.
std::expected<std::filesystem::path, std::string> resolve_program(const PreparedCommand& command);

// "找不到程序 NAME，请确认它已经安装，并且在系统路径（PATH）中（program not found）".
std::string program_not_found_text(std::string_view program);

}  // namespace ks
