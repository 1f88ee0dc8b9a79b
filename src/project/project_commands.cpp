/*
 * Puts project loading and saving into the command table, both answered on a task: each handler
 * takes its typed arguments, calls the project functions and turns their result or error message
 * into the command's reply.
 */
#include "project/project_commands.h"

#include "settings/settings.h"
#include "settings/settings_commands.h"

#include "project/project_config.h"
#include "project/project_model.h"

namespace ks {
namespace {

CommandResult load_project_command(const CommandArgs& args, CommandContext& context,
                                   const BeforeProjectOpens& before_open) {
  const auto path = args.get<std::string>("path");
  // Calling an empty std::function throws, hence the test.
  if (before_open) before_open(path, context);
  auto info = load_project(path);
  if (!info) return std::unexpected(info.error());
  // Reached only after a successful load, so a folder that fails to load is not added to the
  // recent list here.
  add_recent_project(path);
  tell_of_kept_settings(context.app);
  return write_value(*info);
}

CommandResult save_project_config_command(const CommandArgs& args, CommandContext&) {
  const auto path = args.get<std::string>("path");
  const auto update = args.get<ConfigUpdate>("update");
  return to_command_result(save_project_config(path, update));
}

}  // namespace

void register_project_commands(CommandTable& table, BeforeProjectOpens before_open) {
  table.add("load_project", Answered::on_task,
            [before_open = std::move(before_open)](const CommandArgs& args, CommandContext& context) {
              return load_project_command(args, context, before_open);
            });
  table.add("save_project_config", Answered::on_task, save_project_config_command);
}

}  // namespace ks
