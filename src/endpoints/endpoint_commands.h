#pragma once
#include "command/command_table.h"

namespace ks {

// scan_endpoints {path} → [EndpointFinding]; apply_endpoints {path, changes}
// → [change line]. Both run as their own task and take no busy flag.
void register_endpoint_commands(CommandTable& table);

}  // namespace ks
