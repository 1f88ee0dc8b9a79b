/*
 * Runs a small helper program as the child and checks what the runner reports about it. A table
 * fixes which output lines count as progress; the run_command tests then look at the log events
 * that reach a recording app, and the run_capture tests at the bytes and texts handed back. Both
 * can tie the child to a LongTaskState, whose child id is what a cancel goes by, so the tests
 * follow that id from being recorded to being cleared. The environment tests change this process's
 * variables and home and let the child print what it sees.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/host_system.h"
#include "run_command_fixture.h"
#include "support/scoped_env.h"
#include "support/waits.h"
#include "util/utf8.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace ks {
namespace {

namespace fs = std::filesystem;
using platform::ChildStdin;

struct ProgressCase {
  const char* line;
  bool progress;
};
// GoogleTest finds this by argument-dependent lookup and uses it to show the parameter in its
// messages, in place of a dump of the struct's bytes.
void PrintTo(const ProgressCase& c, std::ostream* out) { *out << '"' << c.line << '"'; }

class ProgressLine : public testing::TestWithParam<ProgressCase> {};

TEST_P(ProgressLine, FollowsTheStrictNumberGrammar) {
  EXPECT_EQ(is_progress_line(GetParam().line), GetParam().progress) << GetParam().line;
}

// A progress line is an optional run of # and blanks, one number and at least one %, with nothing
// else but blanks around it. "  #  # 7%  " leaves 7 and passes; "45 %" fails because a blank parts
// the number from the sign. Signs, exponents, inf and nan count as numbers, but hex, a comma, a
// bare "1e" and digits outside ASCII do not. A no-break space counts as a blank at the start, not
// inside the number.
INSTANTIATE_TEST_SUITE_P(
    Table, ProgressLine,
    testing::Values(ProgressCase{"45.6%", true}, ProgressCase{"### 12%", true}, ProgressCase{"100%%", true},
                    ProgressCase{"-3%", true}, ProgressCase{".5%", true}, ProgressCase{"1e2%", true},
                    ProgressCase{"+.5%", true}, ProgressCase{"INF%", true}, ProgressCase{"nan%", true},
                    ProgressCase{"-Infinity%", true}, ProgressCase{"1.%", true}, ProgressCase{"2.5E-3%", true},
                    ProgressCase{"  #  # 7%  ", true}, ProgressCase{"#### 100.0%", true}, ProgressCase{"45 %", false},
                    ProgressCase{"%", false}, ProgressCase{"###%", false}, ProgressCase{"Downloading 45%", false},
                    ProgressCase{"45%done", false}, ProgressCase{"0x10%", false}, ProgressCase{"1e%", false},
                    ProgressCase{".%", false}, ProgressCase{"1.2.3%", false}, ProgressCase{"1,5%", false},
                    ProgressCase{"infin%", false}, ProgressCase{"--3%", false}, ProgressCase{"\u00a045%", true},
                    ProgressCase{"4\u00a05%", false}, ProgressCase{"\u0661\u0662%", false}));

TEST_F(RunCommand, TurnsEachStreamsLinesIntoLogEvents) {
  EXPECT_EQ(run_command(context_, test_child("chatty"), ChildStdin::null_device()), true);
  const auto info = app_.lines("info");
  ASSERT_EQ(info.size(), 4u);
  // Leading blanks stay, since tools use them to indent their output.
  EXPECT_EQ(info[0], "  two leading blanks");
  // The byte that is not UTF-8: see ReadsALineThatIsNotUtf8InTheConsolesCodePage.
  EXPECT_TRUE(info[1].starts_with("bad ") && info[1].ends_with(" byte")) << info[1];
  EXPECT_EQ(info[2], "Downloading 45%");
  // The last line has no line feed, so it has to be sent when the stream ends.
  EXPECT_EQ(info[3], "no line feed at the end");
  // The two streams' lines interleave freely; within one stream they keep their order.
  const auto progress = app_.lines("progress");
  EXPECT_THAT(progress, testing::UnorderedElementsAre("10%", "20%", "### 12%"));
  EXPECT_LT(std::find(progress.begin(), progress.end(), "10%"), std::find(progress.begin(), progress.end(), "20%"));
  EXPECT_EQ(app_.lines("stderr"), (std::vector<std::string>{"warning: something"}));
  for (const auto& event : app_.events()) {
    EXPECT_EQ(event.name, "build:log");
    // A JSON object that sorted its keys would start with "level", so this fails if the ordered
    // kind is given up.
    EXPECT_EQ(event.payload.begin().key(), "line") << "LogLine keeps its key order";
  }
}

// The system's console code page: Windows' OEM code page; none (0) on Linux.
unsigned console_code_page() {
#ifdef _WIN32
  return GetOEMCP();
#else
  return 0;
#endif
}

struct EncodedLine {
  unsigned code_page;
  const char* hex;   // the bytes a tool writes
  const char* text;  // what they say
};

// Tool output in a console code page: cmd's and Java's words on a Chinese
// Windows (936), a German (850) or an American one (437), a Russian one (866).
constexpr EncodedLine kEncodedLines[] = {
    {936, "b1e0d2ebcaa7b0dca3bad5d2b2bbb5bdcec4bcfe", "编译失败：找不到文件"},
    {850, "4461746569206e6963687420676566756e64656e3a20433a5c4281726f5c9a6265727369636874",
     "Datei nicht gefunden: C:\\Büro\\Übersicht"},
    {437, "4461746569206e6963687420676566756e64656e3a20433a5c4281726f5c9a6265727369636874",
     "Datei nicht gefunden: C:\\Büro\\Übersicht"},
    {866, "94a0a9ab20ada520ada0a9a4a5ad", "Файл не найден"}};

// Turns two hex digits into one byte, so "b1e0" gives B1 E0. An odd digit at the end is ignored,
// and std::stoi throws on a pair that does not start with a hex digit.
std::string bytes_of(std::string_view hex) {
  std::string bytes;
  for (std::size_t at = 0; at + 1 < hex.size(); at += 2) {
    bytes += static_cast<char>(std::stoi(std::string(hex.substr(at, 2)), nullptr, 16));
  }
  return bytes;
}

// A line that is not UTF-8 is read in the console's code page (Windows: the
// rows of the code page this system has), in the live log and in captured
// output alike; UTF-8 lines beside it stay as they are. Linux has no console
// code page: the bytes that are not UTF-8 become U+FFFD.
TEST_F(RunCommand, ReadsALineThatIsNotUtf8InTheConsolesCodePage) {
  std::size_t checked = 0;
  for (const EncodedLine& line : kEncodedLines) {
    // Without a console code page no row is skipped. With one, a row is used when its code page
    // matches, as other rows' bytes would decode to different words.
    if (console_code_page() != 0 && line.code_page != console_code_page()) continue;
    const std::string expected = console_code_page() == 0 ? utf8::decode_lossy(bytes_of(line.hex)) : line.text;
    // A new app for each row, so that the "info" lines compared below hold this row's line alone.
    test::RecordingApp app;
    TaskContext context{&app, "build", home_.path(), std::make_shared<LongTaskState>()};
    EXPECT_EQ(run_command(context, test_child("bytes").arg(line.hex), ChildStdin::null_device()), true);
    EXPECT_EQ(app.lines("info"), std::vector<std::string>{expected}) << line.code_page;
    const auto captured = run_capture(test_child("bytes").arg(line.hex));
    ASSERT_TRUE(captured);
    EXPECT_EQ(captured->stdout_text, expected + "\n") << line.code_page;
    // The raw bytes must come back undecoded, whatever the text beside them became.
    EXPECT_EQ(captured->stdout_bytes, bytes_of(line.hex) + "\n");
    ++checked;
  }
  // GTEST_SKIP returns from the test, so the UTF-8 check below runs after at least one row was
  // compared.
  if (checked == 0) GTEST_SKIP() << "no line in code page " << console_code_page();
  const auto captured = run_capture(test_child("args").arg("已完成 ✓"));
  ASSERT_TRUE(captured);
  EXPECT_EQ(captured->stdout_text, "[已完成 ✓]\n");
}

TEST_F(RunCommand, FailsToStartAProgramThatIsNotFound) {
  const auto result = run_command(context_, tool_command("surely-no-such-tool"), ChildStdin::pipe(), "input");
  EXPECT_EQ(result, std::unexpected("启动命令失败: " + program_not_found_text("surely-no-such-tool")));
  // The command line is logged before the start is tried, so a failed start still shows what was
  // to run.
  EXPECT_EQ(app_.lines("cmd"), std::vector<std::string>{"$ surely-no-such-tool "});
  EXPECT_FALSE(context_.state->child_pid.has_value());
}

TEST_F(RunCommand, FeedsInputThroughANewPipe) {
  // The input lacks a final line feed, yet "second" arrives as a line of its own.
  EXPECT_EQ(run_command(context_, test_child("echo-stdin"), ChildStdin::pipe(), "first\nsecond"), true);
  EXPECT_EQ(app_.lines("info"), (std::vector<std::string>{"first", "second"}));
}

TEST_F(RunCommand, StopsAChildStartedAfterACancel) {
  // The flag is set before the call, so the 300 s sleep must be cut short. The outcome is false,
  // as for any failed run, and not an error.
  context_.state->cancel_requested = true;
  EXPECT_EQ(run_command(context_, test_child("sleep").arg("300"), ChildStdin::null_device()), false);
  EXPECT_FALSE(context_.state->child_pid.has_value());
}

TEST(RunCapture, FailsForAProgramThatIsNotFound) {
  EXPECT_EQ(run_capture(tool_command("surely-no-such-tool")),
            std::unexpected("执行命令失败: " + program_not_found_text("surely-no-such-tool")));
  // The third field replaces the usual words before the colon; the reason after it stays the same.
  EXPECT_EQ(run_capture(tool_command("surely-no-such-tool"), {"input", nullptr, "无法启动 ssh"}),
            std::unexpected("无法启动 ssh: " + program_not_found_text("surely-no-such-tool")));
}

// A task's capture sits in its child slot: cancel_build ends it, before or
// while it runs.
TEST(RunCapture, ATasksChildIsEndedByCancel) {
  auto state = std::make_shared<LongTaskState>();
  const PreparedCommand silent = test_child("sleep").arg("300");
  // run_capture blocks until the child ends, so the cancel has to come from another thread. It
  // polls under the mutex until the id is recorded, because the part to be tested here is a cancel
  // of a running child.
  std::thread canceller([state] {
    EXPECT_TRUE(test::eventually([&] {
      const std::lock_guard lock(state->child_pid_mutex);
      return state->child_pid.has_value();
    })) << "the child's id was never recorded";
    cancel_long_task(*state);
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
  std::string seen(const PreparedCommand& command) {
    const auto captured = run_capture(command);
    EXPECT_TRUE(captured.has_value());
    // The expectation above does not stop the test, so a failed capture has to yield something:
    // the empty text.
    return captured ? captured->stdout_text : "";
  }
  std::string variable(const char* name) { return seen(test_child("env").arg(name)); }

  test::TempHome home_;
  test::ScopedEnv env_;
};

TEST_F(ChildEnvironment, SeesTheCachedPathAndAUsableLang) {
  const std::string usual = std::string(platform::default_tool_locale()) + "\n";
  env_.unset("LANG");
  EXPECT_EQ(variable("LANG"), usual);
  // An empty LANG is treated like an unset one, and the child gets the default; the usable value
  // set next passes through.
  env_.set("LANG", "");
  EXPECT_EQ(variable("LANG"), usual);
  env_.set("LANG", "de_DE.UTF-8");
  EXPECT_EQ(variable("LANG"), "de_DE.UTF-8\n");
  EXPECT_EQ(variable("PATH"), tool_env() + "\n");
  EXPECT_EQ(seen(test_child("echo-stdin")), "") << "reads the end of its input at once";
}

TEST_F(ChildEnvironment, StartsABareNameFoundOnlyOnTheCachedPath) {
  const fs::path winget = home_.path() / "development" / "flutter" / "bin" / "winget.exe";
  fs::create_directories(winget.parent_path());
  fs::copy_file(test::test_child_path(), winget);
  // The cached path may still name an earlier test's home. The refresh adds this home's
  // development/flutter/bin, where the copy of the helper lies as winget.exe.
  refresh_tool_path();
  const auto captured = run_capture(tool_command("winget").arg("args").arg("winget ran"));
  ASSERT_TRUE(captured.has_value()) << captured.error();
  EXPECT_EQ(captured->stdout_text, "[winget ran]\n");
}
}  // namespace
}  // namespace ks
