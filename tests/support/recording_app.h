#pragma once
// The tests' application handle, and one command run through the real
// command table and dispatcher.
//
// RecordingApp keeps every event it is sent (or, for floods of log lines,
// only a count per log level) and the exit code it was asked for. All its
// members may be called from any thread.
#include <condition_variable>
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "command/command_table.h"

namespace ks::test {

struct Event {
  std::string name;
  Json payload;
};

class RecordingApp final : public App {
 public:
  enum class Keep { events, counts_only };
  explicit RecordingApp(Keep keep = Keep::events) : keep_(keep) {}

  void emit(std::string_view event, const Json& payload) noexcept override;
  void exit(int code) override;

  std::vector<Event> events() const;

  // The `line`s of the log events at one level, in order.
  std::vector<std::string> lines(std::string_view level) const;

  // The text payloads of the events of one name (notices), in order.
  std::vector<std::string> texts(std::string_view event) const;

  // How many events of each log `level` arrived (kept or not).
  std::map<std::string, std::size_t> level_counts() const;

  // The code of the last exit request, or nothing.
  std::optional<int> exit_code() const;

  // Blocks until `ready` holds for the events received so far, kWaitLimit at
  // most; a failure lists the events seen by then.
  [[nodiscard]] testing::AssertionResult wait_until(const std::function<bool(const std::vector<Event>&)>& ready) const;

  // Runs inside emit, before the event is kept (set it before use).
  std::function<void(std::string_view, const Json&)> on_emit;

 private:
  const Keep keep_;
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<Event> events_;
  std::map<std::string, std::size_t> level_counts_;
  std::optional<int> exit_code_;
};

// Runs one command through the real table (build_command_table) and
// dispatcher with a fresh long-task state, and waits for its answer (ok plus
// compact JSON). Fails the test when the name is not in the table.
Answer invoke_command(const std::string& name, const Json& args);
Answer invoke_command(App& app, const std::string& name, const Json& args);

}  // namespace ks::test
