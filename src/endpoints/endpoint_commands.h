#pragma once
#include "command/command_table.h"

namespace ks {

// scan_endpoints {path} → [EndpointFinding]; apply_endpoints {path, changes}
// → [change line]. Both run as their own task and take no busy flag.
void register_endpoint_commands(CommandTable& table);

// Puts back what an unfinished build of the project left switched (and tells
// the interface), unless a long task, perhaps that very build, runs now.
void restore_unfinished_switch(const std::string& project, CommandContext& context);

}  // namespace ks
