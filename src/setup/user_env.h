#pragma once
// The environment the installers change: variables and tool folders made
// permanent for the user and effective at once for the program, and the
// download mirrors handed to a Flutter child. Runs on the setup worker
// thread (the AI repair steps set the program's own variables too).
#include <expected>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "process/process_runner.h"

namespace ks {

using EnvVariables = std::vector<std::pair<std::string, std::string>>;

// Sets each variable (unless its value holds "$(") and puts the folders in
// front of PATH in the program's own environment, so that the children it
// starts from now on and refresh_tool_path see them.
void set_own_env(const EnvVariables& variables, const std::vector<std::filesystem::path>& folders);

// set_own_env, then makes the same permanent in the user's environment:
// each variable written, each folder put at the front of the user's Path
// unless it is there already (in any letter case), in the user's environment
// of the platform layer. The program's
// environment stays changed when the second part fails.
// Message: "写入环境变量失败: " + the system's error text.
std::expected<void, std::string> set_user_env(const EnvVariables& variables,
                                              const std::vector<std::filesystem::path>& folders);

// Sets PUB_HOSTED_URL and FLUTTER_STORAGE_BASE_URL to the built-in mirrors
// for this child, over any inherited values.
void apply_mirror_env(PreparedCommand& command);

}  // namespace ks
