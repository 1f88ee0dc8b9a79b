/*
 * Registers the start_build command, whose handler takes the build request from the "request"
 * argument and passes it on with the client version.
 */
#include "builder/build_commands.h"

#include <functional>

#include "builder/build_worker.h"

namespace ks {
namespace {

CommandResult start_build_command(const std::string& client_version, const CommandArgs& args, CommandContext& context) {
  return to_command_result(start_build(context.app, context.state, args.get<BuildRequest>("request"), client_version));
}

}  // namespace

void register_build_commands(CommandTable& table, std::string client_version) {
  // bind_front stores the moved string, so the handler stays valid after this function returns.
  table.add("start_build", Answered::on_task, std::bind_front(start_build_command, std::move(client_version)));
}

}  // namespace ks
