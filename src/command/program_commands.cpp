/*
 * Runs quit_app inline on the calling thread, so the exit request is made before the null reply is
 * sent.
 */
#include "command/program_commands.h"

namespace ks {
namespace {

CommandResult quit_app_command(const CommandArgs&, CommandContext& context) {
  context.app.exit(0);
  return Json(nullptr);
}

}  // namespace

void register_program_commands(CommandTable& table) {
  table.add("quit_app", Answered::inline_on_caller, quit_app_command);
}

}  // namespace ks
