#include <gtest/gtest.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "core/window_host.h"
#include "process/long_task_state.h"
#include "support/recording_app.h"
#include "support/waits.h"

namespace ks::host {

// The generated interface table is the programs' own; the tests' hosts serve nothing.
std::span<const EmbeddedAsset> interface_assets() { return {}; }

namespace {

// A window host whose "loop" waits until it is asked to end (or ends at
// once with `loop_failure`); its page counts the batches the channel hands
// it when the test delivers them, and it keeps the failures it was asked to
// tell.
class LoopHost final : public WindowHost {
 public:
  LoopHost() : WindowHost(HostOptions{}, [](const DialogRequest&, HostReply reply) { reply(Json(nullptr)); }) {}

  // Whether the loop started within the tests' limit.
  bool wait_until_open() {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, test::kWaitLimit, [this] { return open_; });
  }

  // What the window's loop does after a wake.
  void deliver() { channel_->drain(); }

  std::optional<std::string> window_failure;
  std::optional<std::string> loop_failure;
  std::vector<std::string> reported;
  int batches = 0;

 private:
  std::string pages_origin(const AppContext&) const override { return "https://ks-builder.invalid"; }
  std::expected<void, std::string> open_window(const AppContext&) override {
    if (window_failure) return std::unexpected(*window_failure);
    window_opened();
    return {};
  }
  std::expected<void, std::string> run_loop() override {
    if (loop_failure) return std::unexpected(*loop_failure);
    std::unique_lock lock(mutex_);
    open_ = true;
    changed_.notify_all();
    changed_.wait(lock, [this] { return quit_asked_; });
    return {};
  }
  void report_failure(const std::string& failure) override { reported.push_back(failure); }
  PageTransport page_transport() override {
    return {.wake = [] {},
            .send =
                [this](std::string) {
                  ++batches;
                  channel_->batch_done();
                }};
  }
  void quit_loop() override {
    std::lock_guard lock(mutex_);
    quit_asked_ = true;
    changed_.notify_all();
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  bool open_ = false;
  bool quit_asked_ = false;
};

struct Running {
  test::RecordingApp app;
  CommandDispatcher dispatcher{CommandTable(), app, std::make_shared<LongTaskState>()};
  AppContext context;
  LoopHost host;
};

TEST(WindowHost, ExitFromAnotherThreadEndsTheOpenWindowsLoopWithItsCode) {
  Running running;
  std::expected<int, std::string> outcome;
  std::thread window([&] { outcome = running.host.run(running.context, running.dispatcher); });
  if (!running.host.wait_until_open()) {
    window.join();  // the host's start ended without a loop
    FAIL() << "the window's loop never started: " << (outcome ? "" : outcome.error());
  }
  running.host.emit("build:log", Json{{"line", "一"}});
  running.host.deliver();
  EXPECT_EQ(running.host.batches, 1);
  std::thread([&] { running.host.app().exit(7); }).join();
  window.join();
  ASSERT_TRUE(outcome);
  EXPECT_EQ(*outcome, 7);
  // The loop has ended: the page hears nothing more.
  running.host.emit("build:log", Json{{"line", "二"}});
  running.host.deliver();
  EXPECT_EQ(running.host.batches, 1);
}

// However the toolkit's part fails, the failure is told once and given, and
// the page bridge is stopped: nothing reaches the page any more.
TEST(WindowHost, AFailureIsToldAndStopsThePageBridge) {
  struct Row {
    const char* name;
    std::optional<std::string> window_failure;
    std::optional<std::string> loop_failure;
  };
  const Row rows[] = {
      {"the window cannot open", "cannot open the display", std::nullopt},
      {"the loop ends with a failure", std::nullopt, "the browser process ended"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Running running;
    running.host.window_failure = row.window_failure;
    running.host.loop_failure = row.loop_failure;
    const std::string failure = row.window_failure.value_or(row.loop_failure.value_or(""));
    const auto outcome = running.host.run(running.context, running.dispatcher);
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error(), failure);
    EXPECT_EQ(running.host.reported, std::vector<std::string>{failure});
    running.host.emit("build:log", Json{{"line", "一"}});
    running.host.deliver();
    EXPECT_EQ(running.host.batches, 0);
  }
}

TEST(WindowHost, ExitBeforeTheWindowOpensEndsTheProcess) {
  EXPECT_EXIT(LoopHost().exit(3), testing::ExitedWithCode(3), "");
}

}  // namespace
}  // namespace ks::host
