#pragma once
#include "command/command_table.h"

namespace ks {

// load_project and save_project_config.
void register_project_commands(CommandTable& table);

}  // namespace ks
