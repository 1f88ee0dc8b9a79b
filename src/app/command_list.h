#pragma once
// The list of commands: the one place that knows every command this build
// provides.
#include "command/command_table.h"

namespace ks {

// The table with every command that this build provides.
CommandTable build_command_table();

}  // namespace ks
