/*
 * Uses the same command name as register_program_commands, so in one table the later registration
 * replaces the earlier.
 */
#include "command/shell_commands.h"

namespace ks {

void register_shell_commands(CommandTable& table) {
  table.add("quit_app", Answered::inline_on_caller, [](const CommandArgs&, CommandContext& context) -> CommandResult {
    context.app.exit(0);
    return Json(nullptr);
  });
}

}  // namespace ks
