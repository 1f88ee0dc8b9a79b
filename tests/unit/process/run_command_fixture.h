#pragma once
// What the runner's tests share: ks-test-child as a prepared command, and a
// task context whose folder is a fresh home and whose app records the events.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "process/long_task_state.h"
#include "process/long_task.h"
#include "process/process_runner.h"
#include "support/paths.h"
#include "support/recording_app.h"
#include "support/temp_home.h"

namespace ks {

// ks-test-child in one of its modes (tests/tools/test_child_main.cpp).
inline PreparedCommand test_child(const std::string& mode) {
  return tool_command(test::test_child_path().string()).arg(mode);
}

class RunCommand : public testing::Test {
 protected:
  RunCommand() { context_.cwd = home_.path(); }

  static PreparedCommand shell(const std::string& script) { return tool_command("sh").arg("-c").arg(script); }

  test::TempHome home_;
  test::RecordingApp app_;
  TaskContext context_{&app_, "build", {}, std::make_shared<LongTaskState>()};
};

}  // namespace ks
