#pragma once
// The remote Mac's commands: remote_check, remote_public_key and
// remote_authorize. Each runs on its own task and takes no busy flag.
#include "command/command_table.h"

namespace ks {

void register_remote_commands(CommandTable& table);

}  // namespace ks
