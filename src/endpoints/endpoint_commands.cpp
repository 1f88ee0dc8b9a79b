/*
 * Connects the endpoint scanner and rewriter to the command table, and offers the restore of an
 * unfinished switch to other handlers.
 */
#include "endpoints/endpoint_commands.h"

#include "endpoints/pending_restore.h"
#include "endpoints/rewriter.h"
#include "process/long_task_state.h"
#include "endpoints/scanner.h"

namespace ks {
namespace {

CommandResult scan_endpoints_command(const CommandArgs& args, CommandContext&) {
  return to_command_result(scan_endpoints(args.get<std::string>("path")));
}

CommandResult apply_endpoints_command(const CommandArgs& args, CommandContext&) {
  // Read into a local first because argument evaluation order is unspecified; a bad path is thus
  // reported before bad changes.
  const auto path = args.get<std::string>("path");
  return to_command_result(apply_endpoints(path, args.get<std::vector<Change>>("changes")));
}

}  // namespace

void restore_unfinished_switch(const std::string& project, CommandContext& context) {
  // Restoring during a running build would undo the addresses that build has just switched.
  if (context.state->busy.load()) return;
  if (const auto outcome = restore_pending(project)) context.app.emit(kPendingRestoreEvent, Json(outcome->message));
}

void register_endpoint_commands(CommandTable& table) {
  table.add("scan_endpoints", Answered::on_task, scan_endpoints_command);
  table.add("apply_endpoints", Answered::on_task, apply_endpoints_command);
}

}  // namespace ks
