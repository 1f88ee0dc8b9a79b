/*
 * Finds the machine's name, running the hostname program only when the environment gives no usable
 * one; if that fails too, the name is empty.
 */
#include "account/build_record.h"
#include "platform/environment.h"
#include "process/process_runner.h"
#include "process/tool_command.h"
#include "util/utf8.h"

namespace ks::account {

std::string computer_name() {
  if (auto name = platform::env_get("COMPUTERNAME"); name && utf8::is_valid(*name)) return std::move(*name);
  const auto output = run_capture(tool_command("hostname"));
  if (!output) return {};
  return std::string(utf8::trim(output->stdout_text));
}

}  // namespace ks::account
