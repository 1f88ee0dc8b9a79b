#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <signal.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <map>
#include <thread>

#include "process/build_state.h"
#include "process/long_task.h"
#include "process/process_runner.h"
#include "support/paths.h"
#include "support/recording_app.h"
#include "support/scoped_env.h"
#include "support/temp_home.h"

namespace ks {
namespace {

namespace fs = std::filesystem;
using platform::ChildStdin;

struct ProgressCase {
  const char* line;
  bool progress;
};
void PrintTo(const ProgressCase& c, std::ostream* out) { *out << '"' << c.line << '"'; }

class ProgressLine : public testing::TestWithParam<ProgressCase> {};

TEST_P(ProgressLine, FollowsTheStrictNumberGrammar) {
  EXPECT_EQ(is_progress_line(GetParam().line), GetParam().progress) << GetParam().line;
}

INSTANTIATE_TEST_SUITE_P(
    Table, ProgressLine,
    testing::Values(ProgressCase{"45.6%", true}, ProgressCase{"### 12%", true}, ProgressCase{"100%%", true},
                    ProgressCase{"-3%", true}, ProgressCase{".5%", true}, ProgressCase{"1e2%", true},
                    ProgressCase{"+.5%", true}, ProgressCase{"INF%", true}, ProgressCase{"nan%", true},
                    ProgressCase{"-Infinity%", true}, ProgressCase{"1.%", true}, ProgressCase{"2.5E-3%", true},
                    ProgressCase{"  #  # 7%  ", true}, ProgressCase{"#### 100.0%", true},
                    ProgressCase{"45 %", false}, ProgressCase{"%", false}, ProgressCase{"###%", false},
                    ProgressCase{"Downloading 45%", false}, ProgressCase{"45%done", false},
                    ProgressCase{"0x10%", false}, ProgressCase{"1e%", false}, ProgressCase{".%", false},
                    ProgressCase{"1.2.3%", false}, ProgressCase{"1,5%", false}, ProgressCase{"infin%", false},
                    ProgressCase{"--3%", false}, ProgressCase{"\u00a045%", true}, ProgressCase{"4\u00a05%", false},
                    ProgressCase{"\u0661\u0662%", false}));

class RunCommand : public testing::Test {
 protected:
  RunCommand() { context_.cwd = home_.path(); }

  PreparedCommand fake_tool(const std::string& name) { return tool_command((test::fake_tools_dir() / name).string()); }
  static PreparedCommand shell(const std::string& script) { return tool_command("sh").arg("-c").arg(script); }

  test::TempHome home_;
  test::RecordingApp app_;
  TaskContext context_{&app_, "build", {}, std::make_shared<BuildState>()};
};

TEST_F(RunCommand, TurnsEachStreamsLinesIntoLogEvents) {
  EXPECT_EQ(run_command(context_, fake_tool("chatty"), ChildStdin::null_device()), true);
  EXPECT_EQ(app_.lines("info"), (std::vector<std::string>{"  two leading blanks", "bad \uFFFD byte",
                                                          "Downloading 45%", "no line feed at the end"}));
  // The two streams' lines interleave freely; within one stream they keep their order.
  const auto progress = app_.lines("progress");
  EXPECT_THAT(progress, testing::UnorderedElementsAre("10%", "20%", "### 12%"));
  EXPECT_LT(std::find(progress.begin(), progress.end(), "10%"), std::find(progress.begin(), progress.end(), "20%"));
  EXPECT_EQ(app_.lines("stderr"), (std::vector<std::string>{"warning: something"}));
  for (const auto& event : app_.events()) {
    EXPECT_EQ(event.name, "build:log");
    EXPECT_EQ(event.payload.begin().key(), "line") << "LogLine keeps its key order";
  }
}

TEST_F(RunCommand, SendsTheCommandLineFirstUnquoted) {
  context_.label = "setup";
  ASSERT_EQ(run_command(context_, shell("exit 0").arg("a b").arg(""), ChildStdin::null_device()), true);
  ASSERT_EQ(run_command(context_, tool_command("/bin/true"), ChildStdin::null_device()), true);
  const auto events = app_.events();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].name, "setup:log");
  EXPECT_EQ(events[0].payload, Json::parse(R"({"line":"$ sh -c exit 0 a b ","level":"cmd"})"));
  EXPECT_EQ(events[1].payload["line"], "$ true ");
}

TEST_F(RunCommand, ReportsTheExitCodeAsSuccessOrNot) {
  EXPECT_EQ(run_command(context_, shell("exit 3"), ChildStdin::null_device()), false);
  EXPECT_EQ(run_command(context_, shell("kill -9 $$"), ChildStdin::null_device()), false);
  EXPECT_EQ(run_command(context_, shell("pwd"), ChildStdin::null_device()), true);
  EXPECT_EQ(app_.lines("info"), std::vector<std::string>{home_.path().string()}) << "runs in the task's folder";
  EXPECT_FALSE(context_.state->child_pid.has_value());
}

TEST_F(RunCommand, FailsToStartAProgramThatIsNotFound) {
  const auto result = run_command(context_, tool_command("surely-no-such-tool"), ChildStdin::pipe(), "input");
  EXPECT_EQ(result, std::unexpected(std::string("启动命令失败: program not found")));
  EXPECT_EQ(app_.lines("cmd"), std::vector<std::string>{"$ surely-no-such-tool "});
  EXPECT_FALSE(context_.state->child_pid.has_value());
}

TEST_F(RunCommand, FailsToStartInAFolderThatDoesNotExist) {
  context_.cwd = home_.path() / "missing";
  const auto result = run_command(context_, shell("exit 0"), ChildStdin::null_device());
  EXPECT_EQ(result, std::unexpected(std::string("启动命令失败: No such file or directory (os error 2)")));
}

TEST_F(RunCommand, FeedsInputThroughANewPipe) {
  EXPECT_EQ(run_command(context_, tool_command("cat"), ChildStdin::pipe(), "first\nsecond"), true);
  EXPECT_EQ(app_.lines("info"), (std::vector<std::string>{"first", "second"}));
}

TEST_F(RunCommand, GivesEndOfInputAtOnceWithoutInputOrWithTheNullDevice) {
  EXPECT_EQ(run_command(context_, shell("cat; echo end"), ChildStdin::pipe()), true);
  EXPECT_EQ(run_command(context_, shell("cat; echo end"), ChildStdin::null_device(), "dropped"), true);
  EXPECT_EQ(app_.lines("info"), (std::vector<std::string>{"end", "end"}));
}

TEST_F(RunCommand, ReadsAnotherChildsOutputAsInput) {
  auto producer = start_tool(shell("printf 'abc\\n'"), ChildStdin::null_device());
  ASSERT_TRUE(producer.has_value()) << producer.error();
  EXPECT_EQ(run_command(context_, tool_command("wc").arg("-c"), ChildStdin::from(std::move(producer->stdout_pipe()))),
            true);
  ASSERT_TRUE(producer->wait_for_exit());
  EXPECT_TRUE(producer->reap().success());
  EXPECT_EQ(app_.lines("info"), std::vector<std::string>{"4"});
}

TEST_F(RunCommand, StopsAChildStartedAfterACancel) {
  context_.state->cancel_requested = true;
  EXPECT_EQ(run_command(context_, tool_command("sleep").arg("300"), ChildStdin::null_device()), false);
  EXPECT_FALSE(context_.state->child_pid.has_value());
}

// A tool that leaves a daemon (a session of its own, no longer its child)
// holding both output pipes for 300 s, as build daemons do, then prints
// "started" and goes on with `rest`. The daemon is killed at the end.
class DaemonHoldingTheOutput : public RunCommand {
 protected:
  ~DaemonHoldingTheOutput() override {
    std::ifstream in(daemon_pid_);
    if (pid_t id = 0; in >> id && id > 0) ::kill(id, SIGKILL);
  }
  PreparedCommand tool(const std::string& rest) const {
    const std::string file = daemon_pid_.string();
    return shell("(setsid sh -c 'echo $$ > \"$0\"; exec sleep 300' '" + file + "' &); while [ ! -s '" + file +
                 "' ]; do sleep 0.05; done; echo started; " + rest);
  }
  fs::path daemon_pid_ = home_.path() / "daemon.pid";
};

TEST_F(DaemonHoldingTheOutput, NeitherAnEndedNorACancelledToolWaitsForIt) {
  struct Case {
    const char* rest;
    bool cancel;
    bool result;
  };
  for (const Case& c : {Case{"echo finished; exit 0", false, true}, Case{"exec sleep 300", true, false}}) {
    SCOPED_TRACE(c.rest);
    app_.on_emit = [&](std::string_view, const Json& payload) {
      if (c.cancel && payload["line"] == "started") std::thread([state = context_.state] { cancel_build(*state); }).detach();
    };
    const auto began = std::chrono::steady_clock::now();
    EXPECT_EQ(run_command(context_, tool(c.rest), ChildStdin::null_device()), c.result);
    // Ends at all: the daemon would hold the pipes for 300 s.
    EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(60));
    EXPECT_FALSE(context_.state->child_pid.has_value());
    context_.state->cancel_requested = false;
  }
  EXPECT_EQ(app_.lines("info"), (std::vector<std::string>{"started", "finished", "started"}));
}

constexpr const char* kEightMiBOnBothStreams =
    "yes 0123456789abcde | head -c 8388608; yes 0123456789abcde | head -c 8388608 >&2";

TEST(RunCommandVolume, PumpsEightMiBOnBothStreams) {
  test::RecordingApp app(test::RecordingApp::Keep::counts_only);
  TaskContext context{&app, "build", {}, std::make_shared<BuildState>()};
  EXPECT_EQ(run_command(context, tool_command("sh").arg("-c").arg(kEightMiBOnBothStreams), ChildStdin::null_device()),
            true);
  const auto counts = app.level_counts();
  EXPECT_EQ(counts.at("info"), 8388608u / 16);
  EXPECT_EQ(counts.at("stderr"), 8388608u / 16);
}

TEST(RunCapture, ReadsEightMiBOnBothStreams) {
  const auto captured = run_capture(tool_command("sh").arg("-c").arg(kEightMiBOnBothStreams));
  ASSERT_TRUE(captured.has_value()) << captured.error();
  EXPECT_TRUE(captured->success);
  EXPECT_EQ(captured->stdout_bytes.size(), 8388608u);
  EXPECT_EQ(captured->stderr_text.size(), 8388608u);
}

TEST(RunCapture, KeepsTheRawBytesAndDecodesTheTexts) {
  const auto captured = run_capture(tool_command("printf").arg("\\000\\377A\\r\\n"));
  ASSERT_TRUE(captured.has_value()) << captured.error();
  EXPECT_EQ(captured->stdout_bytes, std::string("\0\377A\r\n", 5));
  EXPECT_EQ(captured->stdout_text, std::string("\0\uFFFDA\r\n", 7));
}

TEST(RunCapture, ReportsAFailedExitWithoutAnError) {
  const auto captured = run_capture(tool_command("sh").arg("-c").arg("echo broken >&2; exit 2"));
  ASSERT_TRUE(captured.has_value()) << captured.error();
  EXPECT_FALSE(captured->success);
  EXPECT_EQ(captured->stderr_text, "broken\n");
  EXPECT_EQ(captured->stdout_text, "");
}

TEST(RunCapture, FailsForAProgramThatIsNotFound) {
  EXPECT_EQ(run_capture(tool_command("surely-no-such-tool")),
            std::unexpected(std::string("执行命令失败: program not found")));
  EXPECT_EQ(run_capture(tool_command("surely-no-such-tool"), {"input", nullptr, "无法启动 ssh"}),
            std::unexpected(std::string("无法启动 ssh: program not found")));
}

TEST(RunCapture, FeedsItsInputText) {
  const auto captured = run_capture(tool_command("sh"), {"echo from-input\nexit 4\n"});
  ASSERT_TRUE(captured.has_value()) << captured.error();
  EXPECT_EQ(captured->stdout_text, "from-input\n");
  EXPECT_EQ(captured->exit_code, 4);
}

// A task's capture sits in its child slot: cancel_build ends it, before or
// while it runs.
TEST(RunCapture, ATasksChildIsEndedByCancel) {
  auto state = std::make_shared<BuildState>();
  const PreparedCommand silent = tool_command("sh").arg("-c").arg("echo up; exec sleep 300");
  std::thread canceller([state] {
    while (true) {
      {
        std::lock_guard lock(state->child_pid_mutex);
        if (state->child_pid) break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    cancel_build(*state);
  });
  const auto captured = run_capture(silent, {std::nullopt, state.get()});
  canceller.join();
  ASSERT_TRUE(captured.has_value()) << captured.error();
  EXPECT_FALSE(captured->success);
  EXPECT_FALSE(state->child_pid.has_value());
  // Cancelled before the start: killed as soon as it is recorded.
  const auto again = run_capture(silent, {std::nullopt, state.get()});
  ASSERT_TRUE(again.has_value());
  EXPECT_FALSE(again->success);
}

class ChildEnvironment : public testing::Test {
 protected:
  std::string seen(const char* script) {
    const auto captured = run_capture(tool_command("sh").arg("-c").arg(script));
    EXPECT_TRUE(captured.has_value());
    return captured ? captured->stdout_text : "";
  }

  test::TempHome home_;
  test::ScopedEnv env_;
};

TEST_F(ChildEnvironment, SeesTheCachedPathAndAUsableLang) {
  env_.unset("LANG");
  EXPECT_EQ(seen("printf %s \"$LANG\""), "C.UTF-8");
  env_.set("LANG", "");
  EXPECT_EQ(seen("printf %s \"$LANG\""), "C.UTF-8");
  env_.set("LANG", "de_DE.UTF-8");
  EXPECT_EQ(seen("printf %s \"$LANG\""), "de_DE.UTF-8");
  EXPECT_EQ(seen("printf %s \"$PATH\""), tool_env());
  EXPECT_EQ(seen("cat; echo end-of-input"), "end-of-input\n");
}

TEST_F(ChildEnvironment, StartsABareNameFoundOnlyOnTheCachedPath) {
  const fs::path winget = home_.path() / "development" / "flutter" / "bin" / "winget.exe";
  fs::create_directories(winget.parent_path());
  std::ofstream(winget) << "#!/bin/sh\necho winget ran\n";
  fs::permissions(winget, fs::perms::owner_all);
  refresh_tool_path();
  const auto captured = run_capture(tool_command("winget"));
  ASSERT_TRUE(captured.has_value()) << captured.error();
  EXPECT_EQ(captured->stdout_text, "winget ran\n");
}

}  // namespace
}  // namespace ks
