#pragma once
#include <functional>
#include <string>

#include "command/command_table.h"

namespace ks {

// What runs before load_project reads the folder (the composition root hands
// in the endpoint area's repair of an unfinished build); may be empty.
using BeforeProjectOpens = std::function<void(const std::string& path, CommandContext&)>;

// load_project and save_project_config.
void register_project_commands(CommandTable& table, BeforeProjectOpens before_open = {});

}  // namespace ks
