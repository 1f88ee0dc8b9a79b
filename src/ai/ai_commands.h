#pragma once
// The AI assistant's commands: ai_test (connection test with the saved
// settings), ai_diagnose (argument `request`) and ai_run_step (arguments
// `command`, `cwd`; a long task reporting "ai:log" and "ai:done").
#include "ai/diagnosis.h"
#include "command/command_table.h"

namespace ks {

// `env_report` gives ai_diagnose the environment report as check_env builds it.
void register_ai_commands(CommandTable& table, ai::EnvReportSource env_report);

}  // namespace ks
