#pragma once
// The one shared state of the long tasks (build, environment setup, AI repair
// step): at most one runs at a time, the user's cancel request reaches it, and
// the child it runs right now can be killed.
#include <atomic>
#include <cstdint>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace ks {

struct LongTaskState {
  // The child that run_command runs right now. cancel_long_task holds this lock
  // for its whole kill; lock order: this lock before the tool-path cache lock.
  std::mutex child_pid_mutex;
  std::optional<std::uint32_t> child_pid;

  std::atomic<bool> cancel_requested{false};
  std::atomic<bool> busy{false};
  // Long-task worker threads that have not ended yet. A worker may go on
  // after it has freed `busy` (a build uploads its record then).
  std::atomic<int> workers{0};
};

}  // namespace ks
