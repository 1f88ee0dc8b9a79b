/*
 * Connects the AI command names to the operations behind them: each handler reads its arguments,
 * calls into ks::ai and converts the result for the interface.
 */
#include "ai/ai_commands.h"

#include "ai/ai_client.h"
#include "ai/diagnosis.h"
#include "ai/repair_step.h"
#include "settings/settings.h"
#include "setup/env_report.h"

namespace ks {
namespace {

CommandResult ai_test_command(const CommandArgs&, CommandContext&) {
  // The settings are loaded at the time of the call, so the test covers what was last saved.
  return to_command_result(ai::ai_test(load_settings().ai));
}

CommandResult ai_diagnose_command(const CommandArgs& args, const ai::KnownSecretsSource& known_secrets) {
  const auto request = args.get<ai::DiagnoseRequest>("request");
  // The report is handed over as a function, so it is built only if ai_diagnose calls for it.
  return to_command_result(ai::ai_diagnose(
      request, [] { return write_value(build_env_report()); }, known_secrets));
}

CommandResult ai_run_step_command(const CommandArgs& args, CommandContext& context) {
  const auto command = args.get<std::string>("command");
  const auto cwd = args.get<std::string>("cwd");
  return to_command_result(ai::ai_run_step(command, cwd, context.app, context.state));
}

}  // namespace

void register_ai_commands(CommandTable& table, ai::KnownSecretsSource known_secrets) {
  table.add("ai_test", Answered::on_task, ai_test_command);
  // The closure owns the secrets source, because the parameter is gone once registration returns
  // while the command can still be called.
  table.add("ai_diagnose", Answered::on_task,
            [known_secrets = std::move(known_secrets)](const CommandArgs& args, CommandContext&) {
              return ai_diagnose_command(args, known_secrets);
            });
  table.add("ai_run_step", Answered::on_task, ai_run_step_command);
}

}  // namespace ks
