/*
 * Connects the command table to the remote Mac's functions: each handler takes its arguments,
 * calls one function and converts the outcome into a command result. The handlers keep no state of
 * their own.
 */
#include "remote/remote_commands.h"

#include "remote/remote_check.h"
#include "remote/ssh_key.h"

namespace ks {
namespace {

CommandResult remote_check_command(const CommandArgs& args, CommandContext&) {
  const auto target = ssh_target(args.get<RemoteMac>("remote"));
  // An empty or unsupported address is answered here, before any ssh process starts.
  if (!target) return std::unexpected(target.error());
  return to_command_result(remote_check(*target));
}

CommandResult remote_public_key_command(const CommandArgs&, CommandContext&) {
  return to_command_result(remote_public_key());
}

CommandResult remote_authorize_command(const CommandArgs& args, CommandContext&) {
  return to_command_result(remote_authorize(args.get<RemoteMac>("remote")));
}

}  // namespace

void register_remote_commands(CommandTable& table) {
  table.add("remote_check", Answered::on_task, remote_check_command);
  table.add("remote_public_key", Answered::on_task, remote_public_key_command);
  table.add("remote_authorize", Answered::on_task, remote_authorize_command);
}

}  // namespace ks
