#pragma once
#include "command/command_table.h"

namespace ks {

// The event that tells the interface of a settings file kept aside because it
// could not be read; its payload is the notice text (take_kept_settings_notice).
inline constexpr const char* kKeptSettingsEvent = "settings:kept";

// get_settings, save_settings, change_settings (the Settings page's save),
// save_project_prefs and remove_recent. Each command that writes the
// settings then sends a waiting kept-file notice.
void register_settings_commands(CommandTable& table);

// Sends the notice of a settings file kept aside, when one is waiting: for
// commands of other areas that change the settings (load_project).
void tell_of_kept_settings(App& app);

}  // namespace ks
