/*
 * Binds the two environment commands to their handlers: one answers with a freshly built report,
 * the other takes the requested ids from "items" and answers with whether the setup task could
 * start.
 */
#include "setup/setup_commands.h"

#include "setup/env_report.h"
#include "setup/setup_runner.h"

namespace ks {
namespace {

CommandResult check_env_command(const CommandArgs&, CommandContext&) { return write_value(build_env_report()); }

CommandResult start_setup_command(const CommandArgs& args, CommandContext& context) {
  return to_command_result(start_setup(context.app, context.state, args.get<std::vector<std::string>>("items")));
}

}  // namespace

void register_setup_commands(CommandTable& table) {
  table.add("check_env", Answered::on_task, check_env_command);
  table.add("start_setup", Answered::on_task, start_setup_command);
}

}  // namespace ks
