// The one place that knows every command this build provides: each area's
// register_…_commands adds its own. A name missing here answers
// "Command NAME not found".
#include "account/account_commands.h"
#include "ai/ai_commands.h"
#include "app/command_list.h"
#include "app/known_secrets.h"
#include "builder/build_commands.h"
#include "command/command_table.h"
#include "command/program_commands.h"
#include "config/app_config.h"
#include "endpoints/endpoint_commands.h"
#include "icons/icon_commands.h"
#include "process/long_task.h"
#include "project/project_commands.h"
#include "remote/remote_commands.h"
#include "settings/settings_commands.h"
#include "setup/setup_commands.h"
#include "signing/signing_commands.h"

namespace ks {

CommandTable build_command_table() {
  CommandTable table;
  register_program_commands(table);
  register_account_commands(table);
  register_settings_commands(table);
  register_long_task_commands(table);
  register_project_commands(table, restore_unfinished_switch);
  register_endpoint_commands(table);
  register_icon_commands(table);
  register_setup_commands(table);
  register_ai_commands(table, known_secrets);
  register_signing_commands(table);
  register_remote_commands(table);
  register_build_commands(table, std::string(config::kVersion));
  return table;
}

}  // namespace ks
