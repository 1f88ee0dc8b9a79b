#pragma once
#include "command/command_table.h"

namespace ks {

// get_settings, save_settings, change_settings (the Settings page's save),
// save_project_prefs, remove_recent and read_image (the project icon preview).
void register_settings_commands(CommandTable& table);

}  // namespace ks
