/*
 * Checks how a program and its arguments become one Windows command line, by comparing text only,
 * with no process started. For a batch file, quote_for_cmd builds a line that cmd.exe parses
 * first, and it may refuse; the other two quoting functions follow the C runtime's rules. The two
 * ways differ in how they escape a double quote: cmd gets it doubled, the runtime gets a backslash
 * before it. The remaining tests cover telling batch files by their ending and merging environment
 * variables.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/command_line.h"
#include "platform/environment.h"
#include "platform/system_error.h"

namespace ks::platform {
namespace {

struct QuoteCase {
  // Becomes part of the test's name, so it must be unique in the table and made of letters and
  // digits only.
  const char* name;
  std::vector<std::string> args;
  std::string expected_args;  // what follows the quoted script
};
void PrintTo(const QuoteCase& c, std::ostream* out) { *out << c.name; }

class QuoteForCmd : public testing::TestWithParam<QuoteCase> {};

TEST_P(QuoteForCmd, QuotesEachArgumentSoNoneAddsACommand) {
  const auto line = quote_for_cmd(R"(C:\sdk\bin\flutter.bat)", GetParam().args);
  ASSERT_TRUE(line.has_value()) << line.error();
  // The command after /c stands in one more pair of quotes, which cmd strips, leaving those around
  // the script and each argument. /v:OFF keeps "!x!" literal, /e:ON enables the substring syntax
  // that the percent case needs, and /d skips AutoRun commands.
  EXPECT_EQ(*line, R"(cmd.exe /e:ON /v:OFF /d /c ""C:\sdk\bin\flutter.bat")" + GetParam().expected_args + "\"");
}

INSTANTIATE_TEST_SUITE_P(
    Table, QuoteForCmd,
    testing::Values(QuoteCase{"NoArguments", {}, ""}, QuoteCase{"Plain", {"build", "apk"}, R"( "build" "apk")"},
                    QuoteCase{"Empty", {""}, R"( "")"}, QuoteCase{"Blanks", {"a b"}, R"( "a b")"},
                    QuoteCase{"Operators", {"x & calc", "a|b", "<in>", "^(x)"}, R"q( "x & calc" "a|b" "<in>" "^(x)")q"},
                    QuoteCase{"Quote", {R"(a"b)"}, R"( "a""b")"},
                    QuoteCase{"QuoteThenOperator", {R"(" & calc & ")"}, R"( """ & calc & """)"},
                    QuoteCase{"Percent", {"%PATH%"}, R"( "%%cd:~,%PATH%%cd:~,%")"},
                    QuoteCase{"Bang", {"!x!"}, R"( "!x!")"},
                    QuoteCase{"TrailingBackslash", {R"(C:\dir\)"}, R"( "C:\dir\\")"},
                    QuoteCase{"BackslashBeforeQuote", {R"(a\"b)"}, R"( "a\\""b")"},
                    QuoteCase{"InnerBackslashes", {R"(a\b\\c)"}, R"( "a\b\\c")"},
                    QuoteCase{"NonAscii", {"名字=值"}, R"( "名字=值")"}),
    [](const auto& info) { return std::string(info.param.name); });

// A refusal says which text holds which character, then the system's words.
TEST(QuoteForCmdRefuses, LineBreaksAndNulNamingTheArgumentAndCharacter) {
  const std::string suffix = "（batch file arguments are invalid）";
  // Arguments count from 1 and the first offender is named: for "a\rb", "c\nd" that is argument 1
  // with its CR. The NUL case passes the length 3, since a string built from the bare literal
  // would end at the NUL. A double quote is refused only in the script's path; in an argument it
  // is escaped.
  struct Case {
    std::string script;
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {"x.bat", {"ok", "a\nb"}, "第 2 个参数含有换行符（LF），无法安全地传给批处理文件，请去掉这个字符后再试"},
      {"x.bat", {"a\rb", "c\nd"}, "第 1 个参数含有回车符（CR），无法安全地传给批处理文件，请去掉这个字符后再试"},
      {"x.bat",
       {"ok", "ok", std::string("a\0b", 3)},
       "第 3 个参数含有空字符（NUL），无法安全地传给批处理文件，请去掉这个字符后再试"},
      {"x\".bat", {}, "批处理文件的路径含有双引号，无法安全地交给 cmd 运行，请换一个路径后再试"},
      {"x\n.bat", {"ok"}, "批处理文件的路径含有换行符（LF），无法安全地交给 cmd 运行，请换一个路径后再试"},
  };
  for (const Case& c : cases) {
    const auto line = quote_for_cmd(c.script, c.args);
    ASSERT_FALSE(line.has_value()) << c.message;
    EXPECT_EQ(line.error().message(), c.message + suffix);
    EXPECT_EQ(system_error_text(line.error()), c.message + suffix);
  }
}

struct ArgumentCase {
  std::string arg;
  std::string quoted;
};

// The receiving C runtime reads each of these back as the one argument given.
TEST(QuoteWindowsArgument, QuotesOnlyWhatNeedsIt) {
  const ArgumentCase cases[] = {
      {"plain", "plain"},           {"", R"("")"},
      {"a b", R"("a b")"},          {"tab\there", "\"tab\there\""},
      {R"(C:\dir\)", R"(C:\dir\)"}, {R"(C:\my dir\)", R"("C:\my dir\\")"},
      {R"(a"b)", R"("a\"b")"},      {R"(a\"b)", R"("a\\\"b")"},
      {R"(a\\b c)", R"("a\\b c")"}, {"名字 值", R"("名字 值")"},
  };
  for (const auto& c : cases) EXPECT_EQ(quote_windows_argument(c.arg), c.quoted) << c.arg;
}

TEST(WindowsCommandLine, JoinsTheQuotedProgramAndArguments) {
  // The empty argument must appear as "", or the program would receive one argument fewer.
  EXPECT_EQ(windows_command_line(R"(C:\Program Files\x.exe)", {"-v", "a b", ""}),
            R"("C:\Program Files\x.exe" -v "a b" "")");
}

TEST(IsBatchFile, KnowsBothEndingsInAnyCase) {
  for (const char* name : {"flutter.bat", "X.CMD", "a.Bat"}) EXPECT_TRUE(is_batch_file(name)) << name;
  for (const char* name : {"flutter", "a.exe", "bat", ".batx", "a.bat.exe"}) EXPECT_FALSE(is_batch_file(name)) << name;
}

using Variables = std::vector<std::pair<std::string, std::string>>;

// Without case, PATH replaces both Path and path; with exact names all three stay. LANG is set
// twice and the last value wins. The result is sorted by name, capitals first: PATH, Path, path.
TEST(MergeEnvironment, SettingsReplaceInheritedNamesExactlyOrWithoutCase) {
  const Variables inherited = {{"Path", R"(C:\old)"}, {"HOME", "h"}, {"path", "lower"}};
  const Variables settings = {{"PATH", R"(C:\new)"}, {"LANG", "x"}, {"LANG", "en_US.UTF-8"}};
  EXPECT_EQ(merge_environment(inherited, settings, EnvNames::ignore_case),
            (Variables{{"HOME", "h"}, {"LANG", "en_US.UTF-8"}, {"PATH", R"(C:\new)"}}));
  EXPECT_EQ(
      merge_environment(inherited, settings, EnvNames::exact),
      (Variables{
          {"HOME", "h"}, {"LANG", "en_US.UTF-8"}, {"PATH", R"(C:\new)"}, {"Path", R"(C:\old)"}, {"path", "lower"}}));
}

}  // namespace
}  // namespace ks::platform
