#include <gtest/gtest.h>

#include <future>
#include <stdexcept>
#include <thread>

#include "app/command_list.h"
#include "process/long_task_state.h"
#include "process/long_task.h"
#include "support/recording_app.h"
#include "support/start_gate.h"

namespace ks {
namespace {

class LongTask : public testing::Test {
 protected:
  TaskContext context() { return {&app_, "build", {}, state_}; }

  // Waits until the worker has freed the guard (right after its final event).
  void wait_until_free() {
    app_.wait_until([](const auto& events) { return !events.empty() && events.back().name == "build:done"; });
    while (state_->busy.load()) std::this_thread::yield();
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
  std::promise<void> release;
  auto released = release.get_future().share();
  ASSERT_TRUE(start_long_task(context(), nullptr, [released](TaskContext&, LongTaskGuard&) { released.wait(); }));
  EXPECT_EQ(start_long_task(context(), nullptr, [](TaskContext&, LongTaskGuard&) { FAIL() << "must not run"; }),
            std::unexpected(std::string("已有打包或安装任务正在进行")));
  release.set_value();
  wait_until_free();
  EXPECT_EQ(event_names(), std::vector<std::string>{"build:done"});
}

TEST_F(LongTask, RefusesAStartBetweenTheFinalEventAndTheRelease) {
  std::optional<std::expected<void, std::string>> inside_final_event;
  app_.on_emit = [&](std::string_view event, const Json&) {
    if (event != "build:done") return;
    inside_final_event = start_long_task(context(), nullptr, [](TaskContext&, LongTaskGuard&) {});
  };
  ASSERT_TRUE(start_long_task(context(), nullptr, [](TaskContext&, LongTaskGuard& guard) {
    guard.finish({{"ok", true}});
  }));
  wait_until_free();
  app_.on_emit = nullptr;
  EXPECT_EQ(inside_final_event, std::unexpected(std::string("已有打包或安装任务正在进行")));
  ASSERT_TRUE(start_long_task(context(), nullptr, [](TaskContext&, LongTaskGuard&) {}));
  app_.wait_until([](const auto& events) { return events.size() == 2; });
  while (state_->busy.load()) std::this_thread::yield();
}

TEST_F(LongTask, AThrowingWorkerStillSendsItsFinalEventAndFreesTheGuard) {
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
  std::promise<void> after_finish;
  auto after = after_finish.get_future().share();
  std::promise<void> release;
  auto released = release.get_future().share();
  ASSERT_TRUE(start_long_task(context(), nullptr, [&after_finish, released](TaskContext& task, LongTaskGuard& guard) {
    guard.finish({{"success", true}});
    after_finish.set_value();
    released.wait();
    emit_log(task, "info", "uploaded");
  }));
  after.wait();
  EXPECT_FALSE(state_->busy.load());
  EXPECT_EQ(state_->workers.load(), 1) << "the worker is still counted";
  release.set_value();
  app_.wait_until([](const auto& events) { return events.size() == 2; });
  EXPECT_EQ(event_names(), (std::vector<std::string>{"build:done", "build:log"})) << "one final event only";
  for (int i = 0; i < 1000 && state_->workers.load() > 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(state_->workers.load(), 0);
}

TEST_F(LongTask, AStartClearsTheFlagOfAnIdleCancel) {
  cancel_long_task(*state_);
  EXPECT_TRUE(state_->cancel_requested.load());
  std::promise<bool> seen;
  auto flag = seen.get_future();
  ASSERT_TRUE(start_long_task(context(), nullptr, [&seen](TaskContext& task, LongTaskGuard&) {
    seen.set_value(task.state->cancel_requested.load());
  }));
  EXPECT_FALSE(flag.get());
  wait_until_free();
}

TEST_F(LongTask, CancelBuildIsAnsweredInlineWithNull) {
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
    for (int i = 0; i < 3; ++i)
      (void)run_command(task, tool_command("sleep").arg("300"), platform::ChildStdin::null_device());
  }));
  app_.wait_until([](const auto& events) { return !events.empty(); });  // the first child's "cmd" line
  cancel_running_task(*state_, std::chrono::seconds(20));
  EXPECT_FALSE(state_->busy.load());
  EXPECT_EQ(event_names().back(), "build:done");
}

TEST_F(LongTask, CancelRunningTaskLeavesAnIdleStateAlone) {
  cancel_running_task(*state_, std::chrono::seconds(1));
  EXPECT_FALSE(state_->cancel_requested.load());
}

class LongTaskConcurrency : public LongTask {};

TEST_F(LongTaskConcurrency, ExactlyOneOfManySimultaneousStartsWins) {
  constexpr int kStarters = 32;
  test::StartGate gate;
  std::promise<void> release;
  auto released = release.get_future().share();
  std::vector<std::expected<void, std::string>> results(kStarters);
  std::vector<std::thread> starters;
  for (int i = 0; i < kStarters; ++i) {
    starters.emplace_back([&, i] {
      gate.wait();
      results[i] = start_long_task(context(), nullptr, [released](TaskContext&, LongTaskGuard&) { released.wait(); });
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
  release.set_value();
  wait_until_free();
  EXPECT_EQ(event_names(), std::vector<std::string>{"build:done"});
}

}  // namespace
}  // namespace ks
