#pragma once
#include "command/command_table.h"

namespace ks {

// get_settings, save_settings, change_settings (the Settings page's save),
// save_project_prefs and remove_recent.
void register_settings_commands(CommandTable& table);

}  // namespace ks
