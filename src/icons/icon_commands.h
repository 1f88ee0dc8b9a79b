#pragma once
// The icon commands: read_image.
#include "command/command_table.h"

namespace ks {

void register_icon_commands(CommandTable& table);

}  // namespace ks
