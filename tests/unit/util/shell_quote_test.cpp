#include "util/shell_quote.h"

#include <gtest/gtest.h>

#include <fstream>

#include "process/process_runner.h"
#include "support/temp_home.h"

namespace ks {
namespace {

namespace fs = std::filesystem;

// The shells a quoted line meets: the repair steps' sh here and the Mac's
// login shells.
const std::vector<std::string> kShells = {"/bin/sh", "/bin/dash", "/bin/bash"};

TEST(ShellQuote, PlainWordsStayBareAndTheRestAreQuoted) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", "''"},
      {"--export-method=app-store", "--export-method=app-store"},
      {"--build-name=1.0.0", "--build-name=1.0.0"},
      {"a b", "'a b'"},
      {"$HOME", "'$HOME'"},
      {"it's", "'it'\\''s'"},
      {"=cmd", "'=cmd'"},  // zsh would expand a leading "="
      {"JAVA_HOME=/opt/jdk", "'JAVA_HOME=/opt/jdk'"},
      {"~/x", "'~/x'"},
      {"清理", "'清理'"},
  };
  for (const auto& [word, quoted] : cases) EXPECT_EQ(shell_quote(word), quoted) << word;
}

TEST(ShellQuote, EveryWordReachesTheCommandUnchanged) {
  const std::vector<std::string> words = {"build", "",    "it's", "$HOME `id`", "a\"b",  ",+@:", "line\nbreak",
                                          "=x",    "*",   "~",    "~/x",        "x{1,2}", "清理", "a\\nb", "A=b"};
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
