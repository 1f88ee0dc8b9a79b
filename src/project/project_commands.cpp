#include "project/project_commands.h"

#include "endpoints/pending_restore.h"
#include "process/build_state.h"
#include "settings/settings.h"

#include "project/project_config.h"
#include "project/project_model.h"

namespace ks {
namespace {

// Puts back what an unfinished build of the project left switched, unless a
// long task (perhaps that very build) runs now.
void restore_unfinished_switch(const std::string& path, CommandContext& context) {
  if (context.state->busy.load()) return;
  if (const auto outcome = restore_pending(path)) context.app.emit(kPendingRestoreEvent, Json(outcome->message));
}

CommandResult load_project_command(const CommandArgs& args, CommandContext& context) {
  const auto path = args.get<std::string>("path");
  restore_unfinished_switch(path, context);
  auto info = load_project(path);
  if (!info) return std::unexpected(info.error());
  add_recent_project(path);
  return write_value(*info);
}

CommandResult save_project_config_command(const CommandArgs& args, CommandContext&) {
  const auto path = args.get<std::string>("path");
  const auto update = args.get<ConfigUpdate>("update");
  return to_command_result(save_project_config(path, update));
}

}  // namespace

void register_project_commands(CommandTable& table) {
  table.add("load_project", Answered::on_task, load_project_command);
  table.add("save_project_config", Answered::on_task, save_project_config_command);
}

}  // namespace ks
