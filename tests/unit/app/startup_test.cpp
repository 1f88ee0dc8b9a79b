/*
 * Runs start-up with a host that opens no window, then checks the exit code and the text on
 * standard error. Start-up takes the assets from the host, builds the context and passes it with a
 * dispatcher to the host's own run, whose outcome becomes the exit code. A failure while building
 * the context or inside the host gives 101 and one line of report, and in the first case the host
 * is never run.
 */
#include "app/startup.h"

#include <gtest/gtest.h>

#include "platform/environment.h"

namespace ks {
namespace {

// A host without a window: records what start-up hands it and ends with the
// outcome the test chose.
class RecordingHost final : public Host, public App {
 public:
  explicit RecordingHost(std::expected<int, std::string> outcome) : outcome_(std::move(outcome)) {}

  // Host and App are the same object, so an exit requested through the dispatcher lands in this
  // object's exit_code.
  App& app() override { return *this; }
  std::span<const EmbeddedAsset> assets() const override {
    // An int does not derive from std::exception, so a handler for that type alone would let it
    // through.
    if (throw_non_standard) throw 42;
    return {};
  }
  std::expected<int, std::string> run(const AppContext& context, const CommandDispatcher& dispatcher) override {
    ran = true;
    window_title = context.window.title;
    // Dispatched while the host is running, as a page would do it; the reply is dropped because
    // only the routing and the exit call matter.
    quit_routed = dispatcher.dispatch("quit_app", Json::object(), [](Answer) {});
    return outcome_;
  }
  void emit(std::string_view, const Json&) noexcept override {}
  void exit(int code) override { exit_code = code; }

  bool throw_non_standard = false;  // from the configuration builder
  bool ran = false;
  bool quit_routed = false;
  std::string window_title;
  // Empty until exit is called, which keeps "never called" apart from a call with 0.
  std::optional<int> exit_code;

 private:
  std::expected<int, std::string> outcome_;
};

TEST(Startup, RunsTheHostWithTheContextAndDispatcherAndGivesItsExitCode) {
  RecordingHost host(7);
  testing::internal::CaptureStderr();
  EXPECT_EQ(run(host), 7);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_TRUE(host.ran);
  EXPECT_EQ(host.window_title, "Kestrin网 · Flutter 一键打包");
  EXPECT_TRUE(host.quit_routed);
  // The quit command asks for exit code 0 while run still returns the host's 7: the two travel
  // separately.
  EXPECT_EQ(host.exit_code, 0);
}

TEST(Startup, EachFailingStepEndsWith101AndOneLine) {
  struct Case {
    const char* name;
    bool break_context;
    bool throw_non_standard;
    std::expected<int, std::string> host_outcome;
    std::string report;
    bool host_ran;
  };
  // The rows that break the context give the host a successful outcome of 0, so their 101 can only
  // come from the context step.
  const Case cases[] = {
      {"host", false, false, std::unexpected(std::string("cannot open the display")),
       "error while running application: cannot open the display\n", true},
      {"context", true, false, 0,
       "the generated application context failed during its creation: invalid semantic version \"\"\n", false},
      {"context throwing a non-standard exception", false, true, 0,
       "the generated application context failed during its creation: an unknown exception\n", false},
  };
  for (const Case& c : cases) {
    if (c.break_context) platform::env_set("KS_TEST_BREAK_APP_CONTEXT", "1");
    RecordingHost host(c.host_outcome);
    host.throw_non_standard = c.throw_non_standard;
    testing::internal::CaptureStderr();
    const int code = run(host);
    const std::string report = testing::internal::GetCapturedStderr();
    // Cleared after each row, whether or not the row set it, so that a broken context cannot leak
    // into the next one.
    platform::env_unset("KS_TEST_BREAK_APP_CONTEXT");
    EXPECT_EQ(code, 101) << c.name;
    EXPECT_EQ(report, c.report) << c.name;
    EXPECT_EQ(host.ran, c.host_ran) << c.name;
  }
}

}  // namespace
}  // namespace ks
