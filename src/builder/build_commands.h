#pragma once
// The build command start_build (the command cancel_build is the long-task
// guard's, process/long_task.h).
#include <string>

#include "command/command_table.h"

namespace ks {

// `client_version` is the application's own version, sent in build records.
void register_build_commands(CommandTable& table, std::string client_version);

}  // namespace ks
