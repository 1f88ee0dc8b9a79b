#pragma once
// The icon commands: read_image (a preview of the file as a data URL) and
// generate_icons (icon_sets.h). Both answer on a command task.
#include "command/command_table.h"

namespace ks {

void register_icon_commands(CommandTable& table);

}  // namespace ks
