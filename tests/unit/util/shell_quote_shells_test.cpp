// Quoted lines through the real shells they meet: the repair steps' sh here
// and the Mac's login shells.
#include <gtest/gtest.h>

#include <fstream>

#include "process/process_runner.h"
#include "support/temp_home.h"
#include "util/shell_quote.h"

namespace ks {
namespace {

namespace fs = std::filesystem;

const std::vector<std::string> kShells = {"/bin/sh", "/bin/dash", "/bin/bash"};

TEST(ShellQuote, EveryWordReachesTheCommandUnchanged) {
  const std::vector<std::string> words = {"build", "",  "it's", "$HOME `id`", "a\"b", ",+@:",  "line\nbreak", "=x",
                                          "*",     "~", "~/x",  "x{1,2}",     "清理", "a\\nb", "A=b"};
  for (const std::string& shell : kShells) {
    PreparedCommand command = tool_command(shell);
    command.arg("-c").arg("printf '%s\\0' " + shell_join(words));
    const auto captured = run_capture(command);
    ASSERT_TRUE(captured && captured->success) << shell;
    std::string expected;
    for (const std::string& word : words) expected += word + '\0';
    EXPECT_EQ(captured->stdout_bytes, expected) << shell;
  }
}

// A first word that looks like an assignment still names the program.
TEST(ShellQuote, AFirstWordWithAnEqualsSignStillNamesTheProgram) {
  test::TempHome home;
  const fs::path program = home.path() / "MODE=fast";
  std::ofstream(program) << "#!/bin/sh\nprintf 'ran %s' \"$1\"\n";
  fs::permissions(program, fs::perms::owner_all);
  for (const std::string& shell : kShells) {
    PreparedCommand command = tool_command(shell);
    command.arg("-c").arg(shell_join({"MODE=fast", "now"}));
    command.set_env("PATH", home.path().string() + ":/usr/bin:/bin");
    const auto captured = run_capture(command);
    ASSERT_TRUE(captured) << shell;
    EXPECT_EQ(captured->stdout_text, "ran now") << shell;
  }
}

}  // namespace
}  // namespace ks
