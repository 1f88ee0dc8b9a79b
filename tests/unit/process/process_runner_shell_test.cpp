// The runner with the real shell and its tools: command lines, exit codes and
// signals, pipes between children, daemons that hold the output, volume.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "run_command_fixture.h"

namespace ks {
namespace {

namespace fs = std::filesystem;
using platform::ChildStdin;

// The logged line is "$ ", the program's name without its folder, a space, and the arguments
// joined by spaces. With no arguments /bin/true still leaves the blank in "$ true ", and the empty
// last argument leaves the one after "a b".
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
  // A child that ran and failed gives false, not an error, whether it exits with 3 or a signal
  // ends it; $$ is the shell's own id, so it kills itself.
  EXPECT_EQ(run_command(context_, shell("exit 3"), ChildStdin::null_device()), false);
  EXPECT_EQ(run_command(context_, shell("kill -9 $$"), ChildStdin::null_device()), false);
  EXPECT_EQ(run_command(context_, shell("pwd"), ChildStdin::null_device()), true);
  EXPECT_EQ(app_.lines("info"), std::vector<std::string>{home_.path().string()}) << "runs in the task's folder";
  // The slot must be empty once the child is gone: the system may give the same id to another
  // process, which a later cancel must not hit.
  EXPECT_FALSE(context_.state->child_pid.has_value());
}

TEST_F(RunCommand, FailsToStartInAFolderThatDoesNotExist) {
  // The program sh exists, so the error can come from the missing folder alone, and its text has
  // to speak of a path.
  context_.cwd = home_.path() / "missing";
  const auto result = run_command(context_, shell("exit 0"), ChildStdin::null_device());
  EXPECT_EQ(result,
            std::unexpected(std::string(
                "启动命令失败: 文件或文件夹不存在，请检查路径后再试（No such file or directory (os error 2)）")));
}

TEST_F(RunCommand, GivesEndOfInputAtOnceWithoutInputOrWithTheNullDevice) {
  // cat returns at the end of its input, so this line would hang if the pipe's write end stayed
  // open when there is no text to send.
  EXPECT_EQ(run_command(context_, shell("cat; echo end"), ChildStdin::pipe()), true);
  // With the null device the input text goes nowhere: cat prints nothing, and "dropped" does not
  // show up among the lines below.
  EXPECT_EQ(run_command(context_, shell("cat; echo end"), ChildStdin::null_device(), "dropped"), true);
  EXPECT_EQ(app_.lines("info"), (std::vector<std::string>{"end", "end"}));
}

TEST_F(RunCommand, ReadsAnotherChildsOutputAsInput) {
  auto producer = start_tool(shell("printf 'abc\\n'"), ChildStdin::null_device());
  ASSERT_TRUE(producer.has_value()) << producer.error();
  // The producer's read end is moved into the consumer's stdin. printf writes "abc" and a line
  // feed, so wc counts 4 bytes.
  EXPECT_EQ(run_command(context_, tool_command("wc").arg("-c"), ChildStdin::from(std::move(producer->stdout_pipe()))),
            true);
  ASSERT_TRUE(producer->wait_for_exit());
  EXPECT_TRUE(producer->reap().success());
  EXPECT_EQ(app_.lines("info"), std::vector<std::string>{"4"});
}

// A tool that leaves a daemon (a session of its own, no longer its child)
// holding both output pipes for 300 s, as build daemons do, then prints
// "started" and goes on with `rest`. The daemon is killed at the end.
class DaemonHoldingTheOutput : public RunCommand {
 protected:
  // This body runs before daemon_pid_ and the base's home_ are destroyed, so the file can still be
  // read. A missing file or an id of 0 kills nothing.
  ~DaemonHoldingTheOutput() override {
    std::ifstream in(daemon_pid_);
    if (std::uint32_t id = 0; in >> id && id > 0) platform::kill_process_tree(id);
  }
  PreparedCommand tool(const std::string& rest) const {
    // The path arrives in the inner shell as $0. exec keeps the process id, so the id written
    // before it is also that of the sleep. The loop holds "started" back until the file has
    // content.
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
      // The command line event contains "started" too, but the comparison is with the whole line,
      // so the cancel comes once the tool itself has printed. The detached thread holds its own
      // reference to the state, which therefore outlives the test if need be.
      if (c.cancel && payload["line"] == "started")
        std::thread([state = context_.state] { cancel_long_task(*state); }).detach();
    };
    const auto began = std::chrono::steady_clock::now();
    EXPECT_EQ(run_command(context_, tool(c.rest), ChildStdin::null_device()), c.result);
    // Ends at all: the daemon would hold the pipes for 300 s.
    EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(60));
    EXPECT_FALSE(context_.state->child_pid.has_value());
    // Both passes share this state, and a flag left set would end the next child as soon as it
    // starts.
    context_.state->cancel_requested = false;
  }
  EXPECT_EQ(app_.lines("info"), (std::vector<std::string>{"started", "finished", "started"}));
}

// Each line is 15 characters and a line feed, 16 bytes, so each stream carries 8388608 / 16 =
// 524288 lines. stdout is written in full before stderr, and both exceed what a pipe holds: a
// runner that read one stream to its end before the other would block forever.
constexpr const char* kEightMiBOnBothStreams =
    "yes 0123456789abcde | head -c 8388608; yes 0123456789abcde | head -c 8388608 >&2";

TEST(RunCommandVolume, PumpsEightMiBOnBothStreams) {
  test::RecordingApp app(test::RecordingApp::Keep::counts_only);
  TaskContext context{&app, "build", {}, std::make_shared<LongTaskState>()};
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
  // printf itself expands the escapes and writes five bytes: 00 FF 41 0D 0A.
  const auto captured = run_capture(tool_command("printf").arg("\\000\\377A\\r\\n"));
  ASSERT_TRUE(captured.has_value()) << captured.error();
  // The explicit length is needed because the first byte is zero, which would end a plain C
  // string.
  EXPECT_EQ(captured->stdout_bytes, std::string("\0\377A\r\n", 5));
  // FF becomes U+FFFD, three bytes in UTF-8, so the text has 1 + 3 + 3 = 7 bytes. The zero byte
  // and the CR LF pass through unchanged.
  EXPECT_EQ(captured->stdout_text, std::string("\0\uFFFDA\r\n", 7));
}

TEST(RunCapture, ReportsAFailedExitWithoutAnError) {
  const auto captured = run_capture(tool_command("sh").arg("-c").arg("echo broken >&2; exit 2"));
  ASSERT_TRUE(captured.has_value()) << captured.error();
  EXPECT_FALSE(captured->success);
  EXPECT_EQ(captured->stderr_text, "broken\n");
  EXPECT_EQ(captured->stdout_text, "");
}

TEST(RunCapture, FeedsItsInputText) {
  // Without arguments sh reads its script from stdin, so the output and the exit code 4 both show
  // that the text arrived.
  const auto captured = run_capture(tool_command("sh"), {"echo from-input\nexit 4\n"});
  ASSERT_TRUE(captured.has_value()) << captured.error();
  EXPECT_EQ(captured->stdout_text, "from-input\n");
  EXPECT_EQ(captured->exit_code, 4);
}

}  // namespace
}  // namespace ks
