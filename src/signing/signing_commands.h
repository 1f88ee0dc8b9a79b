#pragma once
// The keystore and signing commands: generate_keystore, keystore_info,
// project_keystore_info and apply_signing. Each runs on its own task and
// blocks it while keytool runs; none takes the long-task busy flag.
#include "command/command_table.h"

namespace ks {

void register_signing_commands(CommandTable& table);

}  // namespace ks
