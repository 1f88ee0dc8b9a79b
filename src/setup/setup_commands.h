#pragma once
// The build environment's commands: check_env and start_setup.
#include "command/command_table.h"

namespace ks {

void register_setup_commands(CommandTable& table);

}  // namespace ks
