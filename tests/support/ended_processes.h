// Asking whether a process the tests saw started has ended, by its id,
// through ks-test-child (tests/tools/test_child_main.cpp).
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>

#include "process/process_runner.h"
#include "process/tool_command.h"
#include "support/paths.h"

namespace ks::test {

// True once no process with this id is left (one that ended and waits for
// its parent to collect it counts as gone).
inline bool process_gone(std::uint32_t id) {
  const auto alive = run_capture(tool_command(test_child_path().string()).arg("alive").arg(std::to_string(id)));
  return alive && alive->exit_code == 1;
}

// Whether the process was seen gone within `limit`. Windows soon gives an
// ended process's id to a new one (the other suites start many under Wine),
// so the first "gone" is the answer: asking again could find the newcomer.
inline bool wait_until_gone(std::uint32_t id, std::chrono::seconds limit = std::chrono::seconds(60)) {
  const auto give_up = std::chrono::steady_clock::now() + limit;
  while (!process_gone(id)) {
    if (std::chrono::steady_clock::now() > give_up) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

}  // namespace ks::test
