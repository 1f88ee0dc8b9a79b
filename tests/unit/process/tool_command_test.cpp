/*
 * Checks how the search path for tools is built, how a name is looked up on it and what a prepared
 * command carries. refresh_tool_path turns PATH and the home folders into a cached path, which
 * tool_env returns and find_executable and find_tool_on_path search, so a test that changes PATH
 * has to refresh before it looks. resolve_program goes by the PATH set on the command and falls
 * back to the process's own, and its tests change that one without a refresh. Files are made in a
 * temporary home, and variables are changed through a scoped environment.
 */
#include <gtest/gtest.h>

#include <cstdio>

#include <fstream>
#include <string>

#include "platform/environment.h"
#include "platform/known_folders.h"
#include "process/tool_command.h"
#include "support/scoped_env.h"
#include "support/temp_home.h"

namespace ks {
namespace {

namespace fs = std::filesystem;
using platform::env_get;

// Creates the parent folders too. With executable false the file gets read and write permission
// alone, so it exists but cannot be started.
void make_file(const fs::path& path, bool executable = true) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << "#!/bin/sh\n";
  fs::permissions(path, executable ? fs::perms::owner_all : fs::perms::owner_read | fs::perms::owner_write);
}

// The search goes on behind the inserted text, so a replacement that contains the searched text is
// not replaced again. The searched text must not be empty, as it would match without end.
std::string replace_all(std::string text, std::string_view from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

struct RefreshCase {
  const char* name;
  // No value means that PATH is unset, which is not the same as empty.
  std::optional<std::string> path;
  bool has_home;
  std::string expected;  // {home}, {local} stand for the temporary folders
};
void PrintTo(const RefreshCase& c, std::ostream* out) { *out << c.name; }

class RefreshToolPath : public testing::TestWithParam<RefreshCase> {
 protected:
  test::TempHome home_;
  test::ScopedEnv env_;
};

constexpr const char* kDefaults =
    "{home}/development/flutter/bin:/win/Program Files/Git/cmd:{local}/Microsoft/WindowsApps";

TEST_P(RefreshToolPath, BuildsTheSearchPath) {
  const RefreshCase& c = GetParam();
  env_.set_or_unset("PATH", c.path);
  // Gives the Git entry a fixed root, so that the expected path does not depend on the machine.
  env_.set("KS_WINDOWS_ROOT", "/win");
  // With both gone, the Flutter entry becomes a relative path and the WindowsApps entry drops out,
  // as the NoHome row expects.
  if (!c.has_home) {
    env_.unset("HOME");
    env_.unset("XDG_DATA_HOME");
  }
  // This one goes first, because the text it inserts holds {home} and {local} itself.
  std::string expected = replace_all(c.expected, "{defaults}", kDefaults);
  expected = replace_all(expected, "{home}", home_.path().string());
  expected = replace_all(expected, "{local}", home_.local().string());

  refresh_tool_path();
  EXPECT_EQ(tool_env(), expected);
  EXPECT_EQ(env_get("PATH"), c.path) << "the program's own PATH stays as it was";
}

// "/a::/b:/a:" splits into /a, nothing, /b, /a and nothing, of which /a and /b remain. Entries are
// compared as exact text, so /Tools, /tools and /Tools/ all stay. A default that PATH already
// lists is not added again at the end. One byte that is not Unicode discards the whole PATH, the
// good entry /ok included.
INSTANTIATE_TEST_SUITE_P(
    Table, RefreshToolPath,
    testing::Values(RefreshCase{"EmptiesAndDuplicatesDropped", "/a::/b:/a:", true, "/a:/b:{defaults}"},
                    RefreshCase{"ExactComparison", "/Tools:/tools:/Tools/", true, "/Tools:/tools:/Tools/:{defaults}"},
                    RefreshCase{
                        "DefaultKeepsItsEarlierPlace", "/x:/win/Program Files/Git/cmd", true,
                        "/x:/win/Program Files/Git/cmd:{home}/development/flutter/bin:{local}/Microsoft/WindowsApps"},
                    RefreshCase{"EntriesKeptVerbatim", "\"/q d\": /sp :%VAR%", true, "\"/q d\": /sp :%VAR%:{defaults}"},
                    RefreshCase{"NoPath", std::nullopt, true, "{defaults}"},
                    RefreshCase{"PathNotUnicode", "/ok:/bad\xff", true, "{defaults}"},
                    RefreshCase{"NoHome", "/a", false, "/a:development/flutter/bin:/win/Program Files/Git/cmd"}),
    [](const auto& info) { return std::string(info.param.name); });

// The cache lives as long as the process and other tests fill it, so the
// steps run in a fresh run of this test program, where it starts empty.
TEST(ToolEnv, FillsAnEmptyCacheAndKeepsItUntilTheNextRefresh) {
  // The threadsafe style starts the test program anew for the statement below, which is what gives
  // it an empty cache.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The colon in "/first:" is there because the defaults follow the entry. The second check still
  // expects /first although PATH has changed, since the cache moves on at a refresh. The printed
  // line names the step that failed when the exit code is not 0.
  EXPECT_EXIT(
      {
        test::TempHome home;
        test::ScopedEnv env;
        env.set("PATH", "/first");
        const bool filled = tool_env().starts_with("/first:");
        env.set("PATH", "/second");
        const bool kept = tool_env().starts_with("/first:");
        refresh_tool_path();
        const bool refreshed = tool_env().starts_with("/second:");
        std::fprintf(stderr, "filled %d kept %d refreshed %d\n", filled, kept, refreshed);
        std::_Exit(filled && kept && refreshed ? 0 : 1);
      },
      testing::ExitedWithCode(0), "filled 1 kept 1 refreshed 1");
}

class FindExecutable : public testing::Test {
 protected:
  // Puts the entries in front of the defaults, in the order given; without the refresh the lookup
  // would still search the path cached before.
  void use_entries(std::initializer_list<fs::path> entries) {
    std::string path;
    for (const auto& entry : entries) path += (path.empty() ? "" : ":") + entry.string();
    env_.set("PATH", path);
    refresh_tool_path();
  }
  fs::path one() const { return home_.path() / "one"; }
  fs::path two() const { return home_.path() / "two"; }

  test::TempHome home_;
  test::ScopedEnv env_;
};

// The entry decides before the ending: both files match, and the bare name in the first folder
// wins over the .exe in the second.
TEST_F(FindExecutable, AnEarlierEntryBeatsABetterEnding) {
  make_file(one() / "git");
  make_file(two() / "git.exe");
  use_entries({one(), two()});
  EXPECT_EQ(find_executable("git"), one() / "git");
}

// .bat comes before .cmd, and both come before the bare name.
TEST_F(FindExecutable, TriesTheEndingsInOrderWithinAnEntry) {
  make_file(one() / "git");
  make_file(one() / "git.cmd");
  make_file(one() / "git.bat");
  use_entries({one()});
  EXPECT_EQ(find_executable("git"), one() / "git.bat");
}

// git.exe is a folder and git.bat leads nowhere, so the search goes on to git.cmd. The result is
// the link's own path, not that of its target.
TEST_F(FindExecutable, SkipsFoldersAndDanglingLinksButFollowsLinks) {
  fs::create_directories(one() / "git.exe");
  fs::create_symlink(home_.path() / "missing", one() / "git.bat");
  make_file(home_.path() / "real-git");
  fs::create_symlink(home_.path() / "real-git", one() / "git.cmd");
  use_entries({one()});
  EXPECT_EQ(find_executable("git"), one() / "git.cmd");
}

TEST_F(FindExecutable, FindsNothingWhenNoEntryHoldsTheName) {
  make_file(one() / "other");
  use_entries({one()});
  EXPECT_EQ(find_executable("git"), std::nullopt);
}

// A repair step's lookup (find_tool_on_path, tool_file_in) never takes a
// relative entry, which names a folder below whichever folder is current, nor
// a file that cannot start; find_executable takes both.
TEST_F(FindExecutable, TheToolLookupTakesAbsoluteEntriesAndStartableFilesOnly) {
  const fs::path relative = fs::relative(home_.path() / "rel", fs::current_path());
  ASSERT_TRUE(relative.is_relative());
  make_file(home_.path() / "rel" / "flutter");
  make_file(one() / "flutter", false);
  make_file(two() / "flutter");
  // find_executable stops at the first entry. The tool lookup passes over that one as relative and
  // over the second because its file cannot be started, which leaves the third.
  use_entries({relative, one(), two()});
  EXPECT_EQ(find_executable("flutter"), relative / "flutter");
  EXPECT_EQ(find_tool_on_path("flutter"), two() / "flutter");
  EXPECT_EQ(tool_file_in(one(), "flutter"), std::nullopt);
  EXPECT_EQ(tool_file_in(two(), "flutter"), two() / "flutter");
}

TEST(ExecutableName, DropsTheWindowsEnding) {
  EXPECT_EQ(executable_name("flutter.bat"), "flutter");
  EXPECT_EQ(executable_name("keytool.exe"), "keytool");
  EXPECT_EQ(executable_name("sdkmanager.cmd"), "sdkmanager");
  EXPECT_EQ(executable_name("ssh"), "ssh");
}

struct LangCase {
  const char* name;
  std::optional<std::string> own;
  std::optional<std::string> set_for_child;
};
void PrintTo(const LangCase& c, std::ostream* out) { *out << c.name; }

class ToolCommandLang : public testing::TestWithParam<LangCase> {
 protected:
  test::TempHome home_;
  test::ScopedEnv env_;
};

TEST_P(ToolCommandLang, IsSetOnlyWhenTheOwnValueIsUnusable) {
  env_.set_or_unset("LANG", GetParam().own);
  const PreparedCommand command = tool_command("flutter");
  // Stays without a value when the command sets no LANG, and the child then inherits the process's
  // own.
  std::optional<std::string> lang;
  for (const auto& [name, value] : command.env) {
    if (name == "LANG") lang = value;
  }
  EXPECT_EQ(lang, GetParam().set_for_child);
  EXPECT_EQ(command.stdin_mode, StdinMode::null_device);
  EXPECT_FALSE(command.cwd.has_value());
}

// A value that is not valid Unicode is replaced just like a missing or empty one.
INSTANTIATE_TEST_SUITE_P(Table, ToolCommandLang,
                         testing::Values(LangCase{"Unset", std::nullopt, "C.UTF-8"}, LangCase{"Empty", "", "C.UTF-8"},
                                         LangCase{"NotUnicode", "de_DE.\xff", "C.UTF-8"},
                                         LangCase{"Inherited", "de_DE.UTF-8", std::nullopt}),
                         [](const auto& info) { return std::string(info.param.name); });

class ResolveProgram : public testing::Test {
 protected:
  // The folder goes into the PATH meant for the child; the process's own PATH is left alone.
  PreparedCommand with_child_path(std::string program, const fs::path& folder) {
    PreparedCommand command;
    command.program = std::move(program);
    command.set_env("PATH", folder.string());
    return command;
  }
  fs::path tools() const { return home_.path() / "tools"; }

  test::TempHome home_;
  test::ScopedEnv env_;
};

TEST_F(ResolveProgram, PrefersTheExeEndingForANameWithoutADot) {
  make_file(tools() / "winget");
  make_file(tools() / "winget.exe");
  EXPECT_EQ(resolve_program(with_child_path("winget", tools())), tools() / "winget.exe");
}

// "tool.sh" holds a dot, so .exe is not added and tool.sh.exe does not count as a match.
TEST_F(ResolveProgram, TriesOnlyTheNameItselfWhenItHoldsADot) {
  make_file(tools() / "tool.sh.exe");
  EXPECT_EQ(resolve_program(with_child_path("tool.sh", tools())), std::unexpected(program_not_found_text("tool.sh")));
  make_file(tools() / "tool.sh");
  EXPECT_EQ(resolve_program(with_child_path("tool.sh", tools())), tools() / "tool.sh");
}

TEST_F(ResolveProgram, SearchesTheChildPathBeforeTheOwnPath) {
  make_file(tools() / "sh");
  EXPECT_EQ(resolve_program(with_child_path("sh", tools())), tools() / "sh");
  env_.set("PATH", "/usr/bin:/bin");
  // The folder "empty" is not created, so the child's path yields nothing and the search moves on
  // to the process's own PATH.
  EXPECT_EQ(resolve_program(with_child_path("sh", home_.path() / "empty")), fs::path("/usr/bin/sh"));
}

TEST_F(ResolveProgram, SearchesTheProgramsOwnFolder) {
  env_.unset("PATH");
  // test_process is this test program itself. With no PATH on either side, the folder it was
  // started from still provides it.
  EXPECT_EQ(resolve_program(with_child_path("test_process", "")), platform::executable_folder() / "test_process");
}

TEST_F(ResolveProgram, SkipsFilesThatCannotRun) {
  make_file(tools() / "first" / "tool", false);
  make_file(tools() / "second" / "tool");
  const std::string path = (tools() / "first").string() + ":" + (tools() / "second").string();
  PreparedCommand command;
  command.program = "tool";
  command.set_env("PATH", path);
  EXPECT_EQ(resolve_program(command), tools() / "second" / "tool");
}

TEST_F(ResolveProgram, GivesProgramNotFound) {
  // An empty own PATH keeps the fallback from finding anything.
  env_.set("PATH", "");
  EXPECT_EQ(resolve_program(with_child_path("surely-no-such-tool", tools())),
            std::unexpected(program_not_found_text("surely-no-such-tool")));
  // An empty name must be reported as not found, not joined to a folder and taken for that folder.
  EXPECT_EQ(resolve_program(with_child_path("", tools())), std::unexpected(program_not_found_text("")));
}

TEST_F(ResolveProgram, AddsExeToAPathOnlyWhenThatFileExists) {
  make_file(tools() / "a.exe");
  EXPECT_EQ(resolve_program(with_child_path((tools() / "a").string(), "")), tools() / "a.exe");
  // Neither b nor b.exe exists, yet the path comes back as it was given: a name with a folder in
  // it is not checked here, so a missing file shows up when the program is started.
  EXPECT_EQ(resolve_program(with_child_path((tools() / "b").string(), "")), tools() / "b");
}

TEST_F(ResolveProgram, MakesARelativePathAbsolute) {
  // A slash makes the name a path, so it is joined to the current folder without any search, even
  // if nothing is there.
  EXPECT_EQ(resolve_program(with_child_path("sub/x", "")), fs::current_path() / "sub" / "x");
}

}  // namespace
}  // namespace ks
