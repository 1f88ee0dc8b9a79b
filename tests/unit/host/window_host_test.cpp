#include <gtest/gtest.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "core/window_host.h"
#include "process/long_task_state.h"
#include "support/recording_app.h"

namespace ks::host {

// The generated interface table is the programs' own; the tests' hosts serve nothing.
std::span<const EmbeddedAsset> interface_assets() { return {}; }

namespace {

// A window host whose "loop" waits until it is asked to end; its page
// counts the batches the channel hands it when the test delivers them.
class LoopHost final : public WindowHost {
 public:
  LoopHost() : WindowHost(HostOptions{}, [](const DialogRequest&, HostReply reply) { reply(Json(nullptr)); }) {}

  std::expected<int, std::string> run(const AppContext&, const CommandDispatcher& dispatcher) override {
    start_page_bridge("https://ks-builder.invalid", dispatcher);
    window_opened();
    {
      std::unique_lock lock(mutex_);
      open_ = true;
      changed_.notify_all();
      changed_.wait(lock, [this] { return quit_asked_; });
    }
    window_closed();
    return stop_page_bridge();
  }

  void wait_until_open() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return open_; });
  }

  // What the window's loop does after a wake.
  void deliver() { channel_->drain(); }

  int batches = 0;

 private:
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
  running.host.wait_until_open();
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

TEST(WindowHost, ExitBeforeTheWindowOpensEndsTheProcess) {
  EXPECT_EXIT(LoopHost().exit(3), testing::ExitedWithCode(3), "");
}

}  // namespace
}  // namespace ks::host
