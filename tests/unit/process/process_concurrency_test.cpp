/*
 * Runs real child processes and threads against each other to check that cancelling reaches every
 * process a command started, that a cancel racing a start is not lost, and that children hold no
 * pipe ends of one another. The first tests drive run_command directly with a TaskContext whose
 * state carries the cancel flag and the child's id. The last one mixes tool path refreshes,
 * environment changes, lookups, starts and cancels on separate threads. Several failures would
 * show as a hang and not as a failed check.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/environment.h"
#include "platform/host_system.h"
#include "run_command_fixture.h"
#include "support/ended_processes.h"
#include "support/expected_checks.h"
#include "support/waits.h"

namespace ks {
namespace {

using platform::ChildStdin;

// Reads the number after the prefix of the first matching line: "orphaned 4211" gives 4211. 0
// means that no line matched, which the caller checks for.
std::uint32_t id_after(const std::vector<std::string>& lines, const std::string& prefix) {
  for (const auto& line : lines) {
    if (line.starts_with(prefix)) return static_cast<std::uint32_t>(std::stoul(line.substr(prefix.size())));
  }
  return 0;
}

// Also what it started through a middle process that has already ended,
// which no walk down from the child by parent ids can reach.
TEST(ProcessConcurrency, CancelBuildKillsTheChildAndEverythingItStarted) {
  test::RecordingApp app;
  TaskContext context{&app, "build", {}, std::make_shared<LongTaskState>()};
  // run_command blocks until the child has ended, so it runs on a thread of its own while this one
  // watches the events and cancels.
  test::OnThread running([&] { return run_command(context, test_child("spawner"), ChildStdin::null_device()); });
  const auto all_ids = [](const std::vector<test::Event>& events) {
    int ids = 0;
    for (const auto& event : events) {
      const std::string line = event.payload.value("line", "");
      // Each matching line adds 1, in whatever order the three arrive.
      ids += line.starts_with("in-group ") || line.starts_with("own-session ") || line.starts_with("orphaned ");
    }
    return ids == 3;
  };
  const bool spawned = app.wait_until(all_ids);
  // The cancel comes before the assertion, which would leave the test while run_command is still
  // using app and context.
  if (!spawned) cancel_long_task(*context.state);
  ASSERT_TRUE(spawned);
  const auto lines = app.lines("info");
  const std::uint32_t in_group = id_after(lines, "in-group ");
  const std::uint32_t own_session = id_after(lines, "own-session ");
  const std::uint32_t orphaned = id_after(lines, "orphaned ");
  ASSERT_NE(in_group, 0u);
  ASSERT_NE(own_session, 0u);
  ASSERT_NE(orphaned, 0u);

  cancel_long_task(*context.state);
  EXPECT_EQ(running.result(), false);
  EXPECT_FALSE(context.state->child_pid.has_value());
  EXPECT_TRUE(test::wait_until_gone(in_group));
  EXPECT_TRUE(test::wait_until_gone(own_session));
  EXPECT_TRUE(test::wait_until_gone(orphaned));
}

// Whether the cancel lands before the child's id is recorded or after it,
// the child is stopped.
TEST(ProcessConcurrency, ACancelRacingTheStartStopsTheChild) {
  test::RecordingApp app;
  TaskContext context{&app, "ai", {}, std::make_shared<LongTaskState>()};
  for (int round = 0; round < 16; ++round) {
    std::thread canceller([&] { cancel_long_task(*context.state); });
    EXPECT_EQ(run_command(context, test_child("sleep").arg("300"), ChildStdin::null_device()), false);
    canceller.join();
    // run_command is called without start_long_task, which would have cleared the flag. Left set,
    // it would make every later round start already cancelled, with no race to test.
    context.state->cancel_requested = false;
  }
}

// A pipe end inherited by an unrelated long-lived child would keep another
// run_command's readers waiting until that child ends. The long-lived
// children here copy their input and end when it closes.
TEST(ProcessConcurrency, ChildrenStartedMeanwhileHoldNoOtherChildsPipes) {
  std::atomic<bool> finished{false};
  std::vector<platform::Child> waiting_cats;
  std::thread starter([&] {
    // The cap bounds the number of live children if the rounds below are slow. Only this thread
    // touches waiting_cats until it is joined.
    while (!finished.load() && waiting_cats.size() < 200) {
      auto cat = start_tool(test_child("echo-stdin"), ChildStdin::pipe());
      if (cat) waiting_cats.push_back(std::move(*cat));
    }
  });
  test::RecordingApp app;
  TaskContext context{&app, "build", {}, std::make_shared<LongTaskState>()};
  for (int round = 0; round < 40; ++round) {
    EXPECT_EQ(run_command(context, test_child("args").arg("quick"), ChildStdin::pipe(), "input"), true);
  }
  finished = true;
  starter.join();
  for (auto& cat : waiting_cats) {
    // Closed and awaited one at a time: a later cat that had inherited this end would keep it
    // open, and the wait would not return.
    cat.stdin_pipe().close();
    ASSERT_TRUE(cat.wait_for_exit());
    EXPECT_TRUE(cat.reap().success());
  }
}

TEST(ToolPathConcurrency, RefreshesLookupsStartsAndCancelsRunTogether) {
  test::TempHome home;
  LongTaskState idle;
  std::vector<std::thread> threads;
  threads.emplace_back([] {
    for (int i = 0; i < 50; ++i) refresh_tool_path();
  });
  // Writes the environment while the other threads read it or start children from it.
  threads.emplace_back([] {
    for (int i = 0; i < 50; ++i) platform::env_set("KS_CONCURRENCY_PROBE", std::to_string(i));
  });
  threads.emplace_back([] {
    for (int i = 0; i < 50; ++i) EXPECT_FALSE(tool_env().empty());
  });
  threads.emplace_back([] {
    for (int i = 0; i < 50; ++i)
      EXPECT_TRUE(find_executable(platform::os_name() == "windows" ? "cmd" : "sh").has_value());
  });
  threads.emplace_back([&idle] {
    for (int i = 0; i < 50; ++i) cancel_long_task(idle);
  });
  threads.emplace_back([] {
    for (int i = 0; i < 10; ++i) {
      const auto ran = run_capture(test_child("exit").arg("0"));
      // A failed ASSERT here leaves just this thread's function; the other threads run on and are
      // still joined.
      ASSERT_TRUE(test::ok(ran));
      EXPECT_TRUE(ran->success);
    }
  });
  for (auto& thread : threads) thread.join();
  platform::env_unset("KS_CONCURRENCY_PROBE");
}

}  // namespace
}  // namespace ks
