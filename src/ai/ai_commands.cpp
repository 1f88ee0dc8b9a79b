#include "ai/ai_commands.h"

#include "ai/ai_client.h"
#include "ai/repair_step.h"
#include "settings/settings.h"

namespace ks {
namespace {

CommandResult ai_test_command(const CommandArgs&, CommandContext&) {
  return to_command_result(ai::ai_test(load_settings().ai));
}

CommandResult ai_run_step_command(const CommandArgs& args, CommandContext& context) {
  const auto command = args.get<std::string>("command");
  const auto cwd = args.get<std::string>("cwd");
  const auto started = ai::ai_run_step(command, cwd, context.app, context.state);
  if (!started) return std::unexpected(started.error());
  return Json(nullptr);
}

}  // namespace

void register_ai_commands(CommandTable& table, ai::EnvReportSource env_report) {
  table.add("ai_test", Answered::on_task, ai_test_command);
  table.add("ai_diagnose", Answered::on_task,
            [env_report = std::move(env_report)](const CommandArgs& args, CommandContext&) -> CommandResult {
              return to_command_result(ai::ai_diagnose(args.get<ai::DiagnoseRequest>("request"), env_report));
            });
  table.add("ai_run_step", Answered::on_task, ai_run_step_command);
}

}  // namespace ks
