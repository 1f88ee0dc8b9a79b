#pragma once
// The AI assistant's commands: ai_test (connection test with the saved
// settings), ai_diagnose (argument `request`) and ai_run_step (arguments
// `command`, `cwd`; a long task reporting "ai:log" and "ai:done").
#include "ai/diagnosis.h"
#include "command/command_table.h"

namespace ks {

// ai_test, ai_diagnose (with the environment report as check_env builds it
// and the secrets `known_secrets` gathers, masked in what it sends) and
// ai_run_step.
void register_ai_commands(CommandTable& table, ai::KnownSecretsSource known_secrets);

}  // namespace ks
