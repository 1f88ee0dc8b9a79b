// The child processes of the platform layer, through ks-test-child, on every
// system the tests run on.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "platform/environment.h"
#include "platform/known_folders.h"
#include "platform/process.h"
#include "platform/system_error.h"
#include "support/waits.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace ks::platform {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

fs::path test_child() {
#ifdef _WIN32
  return executable_folder() / "ks-test-child.exe";
#else
  return executable_folder() / "ks-test-child";
#endif
}

// A folder of its own for one test, removed afterwards.
class ScratchFolder {
 public:
  ScratchFolder() : path_(fs::temp_directory_path() / ("ks-platform-" + std::to_string(std::random_device{}()))) {
    fs::create_directories(path_);
  }
  ~ScratchFolder() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

struct Finished {
  std::string out, err;
  ExitStatus status;
};

Finished run(SpawnRequest request, const std::string& input = {}) {
  auto child = spawn(std::move(request));
  EXPECT_TRUE(child.has_value()) << (child ? "" : system_error_text(child.error()));
  if (!child) return {};
  if (child->stdin_pipe().is_open()) {
    EXPECT_TRUE(child->stdin_pipe().write_all(input));
    child->stdin_pipe().close();
  }
  auto output = test::read_child_output(*child);
  if (!output) return {};
  EXPECT_TRUE(child->wait_for_exit());
  return {std::move(output->first), std::move(output->second), child->reap()};
}

SpawnRequest child_request(std::vector<std::string> args) {
  SpawnRequest request;
  request.program = test_child();
  request.args = std::move(args);
  return request;
}

// Output lines without the line ends that Windows' text mode might add.
std::string lines(std::string text) {
  std::erase(text, '\r');
  return text;
}

TEST(Spawn, ReadsBothStreamsAndTheExitCode) {
  const Finished streams = run(child_request({"streams"}));
  EXPECT_EQ(lines(streams.out), "out\n");
  EXPECT_EQ(lines(streams.err), "err\n");
  EXPECT_TRUE(streams.status.success());
  EXPECT_EQ(run(child_request({"exit", "3"})).status.code, 3);
}

TEST(Spawn, FeedsAPipeOrTheNullDeviceAsStandardInput) {
  SpawnRequest piped = child_request({"echo-stdin"});
  piped.stdin_source = ChildStdin::pipe();
  EXPECT_EQ(run(std::move(piped), "hello\nworld").out, "hello\nworld");
  EXPECT_EQ(run(child_request({"echo-stdin"})).out, "");
}

TEST(Spawn, PassesArgumentsIntact) {
  const std::vector<std::string> args = {"plain", "a b", "", R"(C:\dir\)", R"(a"b)", R"(a\"b)", "名字 值", "x & y"};
  std::string expected;
  for (const std::string& arg : args) expected += "[" + arg + "]\n";
  std::vector<std::string> request_args = {"args"};
  request_args.insert(request_args.end(), args.begin(), args.end());
  EXPECT_EQ(lines(run(child_request(request_args)).out), expected);
}

// Wine's cmd.exe expands a variable reference that the real cmd.exe leaves
// alone after the quoter's "%%cd:~,%" guard (the guard's text is checked in
// the quoting table); under Wine that one case is left out.
bool running_under_wine() {
#ifdef _WIN32
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
#else
  return false;
#endif
}

TEST(Spawn, GivesABatchFileEachArgumentAsOneAndRunsNothingElse) {
  const ScratchFolder folder;
  const fs::path marker = folder.path() / "pwned";
  const fs::path script = folder.path() / "args.bat";
#ifdef _WIN32
  std::ofstream(script, std::ios::binary) << "@\"" << test_child().string() << "\" args %*\r\n";
#else
  std::ofstream(script) << "#!/bin/sh\nexec '" << test_child().string() << "' args \"$@\"\n";
  fs::permissions(script, fs::perms::owner_all);
#endif
  std::vector<std::string> args = {"a b",        "x & echo pwned > \"" + marker.string() + "\"",
                                   "a|b",        "<in>",
                                   "^(x)",       "!x!",
                                   R"(C:\dir\)", "名字",
                                   "",           R"(say "hi")"};
  if (!running_under_wine()) args.push_back("%PATH%");
  SpawnRequest request;
  request.program = script;
  request.args = args;
  std::string expected;
  for (const std::string& arg : args) expected += "[" + arg + "]\n";
  const Finished finished = run(std::move(request));
  EXPECT_EQ(lines(finished.out), expected) << finished.err;
  EXPECT_FALSE(fs::exists(marker));
}

// Windows runs a batch file through cmd, where a line break would end the
// command: such an argument is refused, saying which one. (Linux runs the
// script itself and hands it every argument.)
TEST(Spawn, RefusesABatchArgumentCmdWouldBreakSayingWhichOne) {
#ifdef _WIN32
  const ScratchFolder folder;
  const fs::path script = folder.path() / "args.bat";
  std::ofstream(script, std::ios::binary) << "@\"" << test_child().string() << "\" args %*\r\n";
  SpawnRequest request;
  request.program = script;
  request.args = {"build", "apk\n& echo pwned"};
  const auto started = spawn(std::move(request));
  ASSERT_FALSE(started.has_value());
  EXPECT_EQ(system_error_text(started.error()),
            "第 2 个参数含有换行符（LF），无法安全地传给批处理文件，请去掉这个字符后再试"
            "（batch file arguments are invalid）");
#else
  GTEST_SKIP() << "Linux runs a batch file as a script, without cmd";
#endif
}

TEST(Spawn, SetsVariablesOverTheInheritedOnesAndTheFolder) {
  env_set("KS_PLATFORM_TEST_MIXED", "inherited");
  SpawnRequest request = child_request({"env", "KS_PLATFORM_TEST_MIXED"});
  // Windows names are one variable whatever their case; Linux keeps both.
  request.env = {{kEnvNames == EnvNames::ignore_case ? "Ks_Platform_Test_Mixed" : "KS_PLATFORM_TEST_MIXED", "set"}};
  EXPECT_EQ(lines(run(std::move(request)).out), "set\n");
  env_unset("KS_PLATFORM_TEST_MIXED");

  const ScratchFolder folder;
  SpawnRequest in_folder = child_request({"cwd"});
  in_folder.cwd = folder.path();
  std::string shown = lines(run(std::move(in_folder)).out);
  if (shown.ends_with('\n')) shown.pop_back();
  EXPECT_TRUE(fs::equivalent(shown, folder.path())) << shown;
}

TEST(Spawn, FailsForAMissingProgramOrFolder) {
  EXPECT_FALSE(spawn(SpawnRequest{"/no/such/program"}));
  SpawnRequest missing_folder = child_request({"streams"});
  missing_folder.cwd = fs::temp_directory_path() / "ks-no-such-folder-here";
  EXPECT_FALSE(spawn(std::move(missing_folder)));
}

// Reading a line from the child's output, for the grandchild's id.
std::string read_line(FileHandle& pipe) {
  std::string line;
  char c = 0;
  while (true) {
    const auto got = pipe.read(&c, 1);
    if (!got || *got == 0 || c == '\n') return line;
    if (c != '\r') line += c;
  }
}

TEST(KillProcessTree, EndsTheChildAndWhatItStarted) {
  auto child = spawn(child_request({"tree"}));
  ASSERT_TRUE(child.has_value());
  test::OnThread first_line([&] { return read_line(child->stdout_pipe()); });
  const auto grandchild = first_line.result();
  ASSERT_TRUE(grandchild) << "the child printed no line";
  ASSERT_NE(*grandchild, "0");
  ASSERT_FALSE(grandchild->empty());

  kill_process_tree(child->id());
  // The grandchild holds the output pipe too: the pipe ends only when both are gone.
  test::OnThread drained([&] { return read_both_to_end(child->stdout_pipe(), child->stderr_pipe()); });
  ASSERT_TRUE(drained.returned_within(30s)) << "a process of the tree lives on";
  ASSERT_TRUE(child->wait_for_exit());
  EXPECT_FALSE(child->reap().success());
}

TEST(StartableFiles, AreRegularFilesTheSystemCanRun) {
  EXPECT_TRUE(is_startable_file(test_child()));
  EXPECT_FALSE(is_startable_file(executable_folder()));
  EXPECT_FALSE(is_startable_file(executable_folder() / "no-such-file"));
}

TEST(SystemErrorText, IsTheSystemsOwnMessage) {
  const std::error_code missing = spawn(SpawnRequest{"/no/such/program"}).error();
  const std::string text = system_error_text(missing);
  EXPECT_FALSE(text.empty());
  EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos) << text;
}

}  // namespace
}  // namespace ks::platform
