#pragma once
// Runs one command through the real command list and dispatcher, in this
// process, and waits for its answer: the path every page call takes, without
// a window.
#include <string>

#include "command/command_table.h"

namespace ks::test {

// The command's one answer (ok plus compact JSON). Events it sends are dropped.
Answer invoke_command(const std::string& name, const Json& args);

}  // namespace ks::test
