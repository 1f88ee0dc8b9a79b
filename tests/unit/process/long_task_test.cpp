/*
 * Checks the life of a long task: one task at a time per shared state, one final "build:done"
 * event for each run, and the busy flag freed only after that event. The tests start workers
 * through start_long_task, hold them at gates to fix the moment being looked at, and read the
 * events that the recording app collected. Cancelling goes through the same state, either as a
 * bare flag or as a cancel that waits for the worker to end. A test must open its gates before it
 * waits for the worker.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

#include "app/command_list.h"
#include "process/long_task_state.h"
#include "process/long_task.h"
#include "support/recording_app.h"
#include "support/start_gate.h"
#include "support/waits.h"
#include "util/handoff.h"

namespace ks {
namespace {

class LongTask : public testing::Test {
 protected:
  // Every context made here shares state_, so all starts in one test compete for the same busy
  // flag.
  TaskContext context() { return {&app_, "build", {}, state_}; }

  // Waits until the worker has freed the guard (right after its final event).
  void wait_until_free() {
    ASSERT_TRUE(
        app_.wait_until([](const auto& events) { return !events.empty() && events.back().name == "build:done"; }));
    ASSERT_TRUE(test::eventually([this] { return !state_->busy.load(); })) << "the guard is still held";
  }

  std::vector<std::string> event_names() {
    std::vector<std::string> names;
    for (const auto& event : app_.events()) names.push_back(event.name);
    return names;
  }

  test::RecordingApp app_;
  std::shared_ptr<LongTaskState> state_ = std::make_shared<LongTaskState>();
};

TEST_F(LongTask, RefusesASecondTaskWhileOneRuns) {
  auto release = std::make_shared<test::StartGate>();
  // The gate is shared and captured by value, so it lives as long as the worker needs it. The
  // worker never calls finish; the "build:done" awaited below is sent for it when it returns.
  ASSERT_TRUE(start_long_task(context(), nullptr, [release](TaskContext&, LongTaskGuard&) { release->wait(); }));
  EXPECT_EQ(start_long_task(context(), nullptr, [](TaskContext&, LongTaskGuard&) { FAIL() << "must not run"; }),
            std::unexpected(std::string("已有打包或安装任务正在进行")));
  release->open();
  wait_until_free();
  EXPECT_EQ(event_names(), std::vector<std::string>{"build:done"});
}

TEST_F(LongTask, RefusesAStartBetweenTheFinalEventAndTheRelease) {
  std::optional<std::expected<void, std::string>> inside_final_event;
  // Tries a second start while the first task's final event is still being delivered. It must be
  // refused: if the flag were freed before the event, a new task could already be running when the
  // old one's "build:done" arrives.
  app_.on_emit = [&](std::string_view event, const Json&) {
    if (event != "build:done") return;
    inside_final_event = start_long_task(context(), nullptr, [](TaskContext&, LongTaskGuard&) {});
  };
  ASSERT_TRUE(start_long_task(context(), nullptr, [](TaskContext&, LongTaskGuard& guard) {
    guard.finish({{"ok", true}});
  }));
  wait_until_free();
  // Cleared before the next start, whose own "build:done" would otherwise run the hook again and
  // overwrite the result checked below.
  app_.on_emit = nullptr;
  EXPECT_EQ(inside_final_event, std::unexpected(std::string("已有打包或安装任务正在进行")));
  ASSERT_TRUE(start_long_task(context(), nullptr, [](TaskContext&, LongTaskGuard&) {}));
  ASSERT_TRUE(app_.wait_until([](const auto& events) { return events.size() == 2; }));
  EXPECT_TRUE(test::eventually([this] { return !state_->busy.load(); })) << "the guard is still held";
}

TEST_F(LongTask, AThrowingWorkerStillSendsItsFinalEventAndFreesTheGuard) {
  // The second argument is the final event's payload for a worker that ends without calling
  // finish. Here the exception first becomes an error log line, and then "build:done" carries
  // success false from that argument.
  ASSERT_TRUE(start_long_task(context(), {{"success", false}},
                              [](TaskContext&, LongTaskGuard&) { throw std::runtime_error("boom"); }));
  wait_until_free();
  const auto events = app_.events();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].payload, Json::parse(R"({"line":"内部错误: boom","level":"error"})"));
  EXPECT_EQ(events[1].name, "build:done");
  EXPECT_EQ(events[1].payload, Json::parse(R"({"success":false})"));
}

TEST_F(LongTask, WorkAfterFinishNoLongerHoldsTheGuard) {
  auto after_finish = std::make_shared<test::StartGate>();
  auto release = std::make_shared<test::StartGate>();
  ASSERT_TRUE(start_long_task(context(), nullptr, [after_finish, release](TaskContext& task, LongTaskGuard& guard) {
    // finish sends the final event and frees the busy flag, but the worker stays in the workers
    // count until its function has returned. That is why busy is false and workers is 1 while it
    // waits at the second gate.
    guard.finish({{"success", true}});
    after_finish->open();
    release->wait();
    emit_log(task, "info", "uploaded");
  }));
  after_finish->wait();
  EXPECT_FALSE(state_->busy.load());
  EXPECT_EQ(state_->workers.load(), 1) << "the worker is still counted";
  release->open();
  ASSERT_TRUE(app_.wait_until([](const auto& events) { return events.size() == 2; }));
  EXPECT_EQ(event_names(), (std::vector<std::string>{"build:done", "build:log"})) << "one final event only";
  // The count drops only after the worker's last log line, so it is awaited and not read once.
  EXPECT_TRUE(test::eventually([this] { return state_->workers.load() == 0; }))
      << state_->workers.load() << " workers still counted";
}

TEST_F(LongTask, AStartClearsTheFlagOfAnIdleCancel) {
  // With no task running, the cancel still leaves its flag set. A start that did not clear it
  // would hand the next worker a cancel meant for nobody.
  cancel_long_task(*state_);
  EXPECT_TRUE(state_->cancel_requested.load());
  auto seen = std::make_shared<Handoff<bool>>();
  ASSERT_TRUE(start_long_task(context(), nullptr, [seen](TaskContext& task, LongTaskGuard&) {
    seen->give(task.state->cancel_requested.load());
  }));
  EXPECT_EQ(seen->take_within(test::kWaitLimit), false);
  wait_until_free();
}

TEST_F(LongTask, CancelBuildIsAnsweredInlineWithNull) {
  // The dispatcher gets the same state_, so the command's effect shows in the flag checked at the
  // end.
  const CommandDispatcher dispatcher(build_command_table(), app_, state_);
  std::optional<Answer> answer;
  EXPECT_TRUE(dispatcher.dispatch("cancel_build", Json::object(), [&answer](Answer a) { answer = std::move(a); }));
  ASSERT_TRUE(answer.has_value()) << "answered before dispatch returned";
  EXPECT_TRUE(answer->ok);
  EXPECT_EQ(answer->json, "null");
  EXPECT_TRUE(state_->cancel_requested.load());
}

// The end of the program: even a worker that starts one child after another
// without looking at the cancel flag ends before the patience runs out.
TEST_F(LongTask, CancelRunningTaskEndsTheWorkerAndEveryChildItStarts) {
  ASSERT_TRUE(start_long_task(context(), nullptr, [](TaskContext& task, LongTaskGuard&) {
    // Left alone, the three children would take 900 seconds, far beyond the 20 seconds of
    // patience. Stopping just the first child would not be enough, as the loop ignores the results
    // and starts the next.
    for (int i = 0; i < 3; ++i)
      (void)run_command(task, tool_command("sleep").arg("300"), platform::ChildStdin::null_device());
  }));
  ASSERT_TRUE(app_.wait_until([](const auto& events) { return !events.empty(); }));  // the first child's "cmd" line
  cancel_running_task(*state_, std::chrono::seconds(20));
  EXPECT_FALSE(state_->busy.load());
  EXPECT_EQ(event_names().back(), "build:done");
}

TEST_F(LongTask, CancelRunningTaskLeavesAnIdleStateAlone) {
  // Unlike cancel_long_task, which sets the flag even when idle, this call must leave it unset
  // when there is no worker to stop.
  cancel_running_task(*state_, std::chrono::seconds(1));
  EXPECT_FALSE(state_->cancel_requested.load());
}

class LongTaskConcurrency : public LongTask {};

TEST_F(LongTaskConcurrency, ExactlyOneOfManySimultaneousStartsWins) {
  constexpr int kStarters = 32;
  test::StartGate gate;
  auto release = std::make_shared<test::StartGate>();
  // Sized before the threads start, so each one writes its own element without a lock and nothing
  // moves. The elements are read only after the joins.
  std::vector<std::expected<void, std::string>> results(kStarters);
  std::vector<std::thread> starters;
  for (int i = 0; i < kStarters; ++i) {
    starters.emplace_back([&, i] {
      gate.wait();
      // The winner holds the flag until release opens, after all starters have joined. A worker
      // that returned at once could free the flag and let a late starter win too.
      results[i] = start_long_task(context(), nullptr, [release](TaskContext&, LongTaskGuard&) { release->wait(); });
    });
  }
  gate.open();
  for (auto& starter : starters) starter.join();
  const auto winners = std::count_if(results.begin(), results.end(), [](const auto& r) { return r.has_value(); });
  EXPECT_EQ(winners, 1);
  for (const auto& result : results) {
    if (!result) {
      EXPECT_EQ(result.error(), "已有打包或安装任务正在进行");
    }
  }
  release->open();
  wait_until_free();
  // The 31 refused starts send no event of their own.
  EXPECT_EQ(event_names(), std::vector<std::string>{"build:done"});
}

}  // namespace
}  // namespace ks
