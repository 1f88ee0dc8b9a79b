#include "app/command_list.h"
#include "app/startup.h"
#include "process/long_task_state.h"

#include <exception>
#include <iostream>

#include "builder/dart_defines_file.h"
#include "process/long_task.h"
#include "process/tool_command.h"

namespace ks {
namespace {

// How long a closing program waits for a cancelled build or installation.
constexpr std::chrono::milliseconds kCancelPatience{5000};

int fail_startup(const std::string& report) {
  std::cerr << report << std::endl;
  return kStartupFailureExitCode;
}

std::expected<AppContext, std::string> build_context(const Host& host) {
  try {
    return build_app_context(host.assets());
  } catch (const std::exception& error) {
    return std::unexpected(std::string(error.what()));
  } catch (...) {
    return std::unexpected(std::string("an unknown exception"));
  }
}

}  // namespace

int run(Host& host) {
  // The tool search path fills in the background; nobody waits for it.
  if (auto refresh = start_tool_path_refresh(); !refresh) return fail_startup(refresh.error());

  // A program ended during a build (SIGTERM, the window closed) left its
  // build's dart-defines in the temporary folder.
  remove_dart_defines_leftovers();

  auto state = std::make_shared<LongTaskState>();
  const CommandDispatcher dispatcher(build_command_table(), host.app(), state);

  auto context = build_context(host);
  if (!context) return fail_startup("the generated application context failed during its creation: " + context.error());

  auto exit_code = host.run(*context, dispatcher);
  // The window is gone: a build or installation still running ends with it.
  cancel_running_task(*state, kCancelPatience);
  if (!exit_code) return fail_startup("error while running application: " + exit_code.error());
  return *exit_code;
}

}  // namespace ks
