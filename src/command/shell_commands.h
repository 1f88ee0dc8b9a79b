#pragma once
#include "command/command_table.h"

namespace ks {

// quit_app: asks the host to end the program with code 0, then answers null.
void register_shell_commands(CommandTable& table);

}  // namespace ks
