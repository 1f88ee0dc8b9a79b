#pragma once
// Commands about the running program itself, answered through the
// application handle (command/app.h) rather than by a feature area.
#include "command/command_table.h"

namespace ks {

// quit_app: asks the host to end the program with code 0, then answers null.
void register_program_commands(CommandTable& table);

}  // namespace ks
