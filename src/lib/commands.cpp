// The one place that knows every command this build provides. A command whose
// handler does not exist yet is simply absent and answers "not found".
#include "account/account_commands.h"
#include "builder/long_task.h"
#include "endpoints/endpoint_commands.h"
#include "lib/command_table.h"
#include "lib/settings_commands.h"
#include "lib/shell_commands.h"
#include "project/project_commands.h"

namespace ks {

CommandTable build_command_table() {
  CommandTable table;
  register_shell_commands(table);
  register_account_commands(table);
  register_settings_commands(table);
  register_long_task_commands(table);
  register_project_commands(table);
  register_endpoint_commands(table);
  return table;
}

}  // namespace ks
