/*
 * Pins the regular expression dialect and the operations built on it: compiling, finding,
 * iterating, replacing, escaping and capturing. A match gives byte offsets, and its group texts
 * are read by passing in the subject that was searched. Regex::compile returns an error for a bad
 * pattern, while Regex::fixed hands back a regex directly and serves for patterns written in the
 * code. The last test guards the running time on very long lines.
 */
#include <gtest/gtest.h>

#include "util/regex.h"

namespace ks::rx {
namespace {

struct MatchCase {
  const char* name;
  std::string pattern;
  std::string subject;
  std::optional<std::string> whole;  // the first match's text, or no match
};

class RegexDialect : public testing::TestWithParam<MatchCase> {};

// Runs one row of the table below: compile the pattern, search the subject, compare the text of
// the first match.
TEST_P(RegexDialect, MatchesLikeThePerlDialectWithUnicodeClasses) {
  const auto& c = GetParam();
  const auto regex = Regex::compile(c.pattern);
  ASSERT_TRUE(regex.has_value()) << regex.error();
  const auto match = regex->find(c.subject);
  if (!c.whole) {
    // The message reads the match only when the check has failed, so there is one to read.
    EXPECT_FALSE(match.has_value()) << "matched " << c.subject.substr(match->begin(), match->end() - match->begin());
    return;
  }
  ASSERT_TRUE(match.has_value());
  EXPECT_EQ(match->group(c.subject, 0), *c.whole);
}

// Several rows differ from what other engines do. A dollar without (?m) matches only at the very
// end, so "123\n" fails ^\d+$. A carriage return is an ordinary character: the dot takes it, and a
// multiline dollar does not match before it. Of a|ab on "ab" the first alternative wins, giving
// "a", not the longest. \s, \d and \w follow Unicode, inside brackets too, yet the zero-width
// space is no white space.
INSTANTIATE_TEST_SUITE_P(
    Cases, RegexDialect,
    testing::Values(MatchCase{"space_ideographic", R"(a\sb)", "a\u3000b", "a\u3000b"},
                    MatchCase{"space_nbsp", R"(a\s+b)", "a\u00A0 b", "a\u00A0 b"},
                    MatchCase{"space_in_class", R"([^\s#]+)", "\u3000v1.0\u00A0#x", "v1.0"},
                    MatchCase{"non_space_stops_at_ideographic_space", R"(\S+)", "名字\u3000x", "名字"},
                    MatchCase{"zero_width_space_is_not_space", R"(\s)", "a\u200Bb", std::nullopt},
                    MatchCase{"digit_fullwidth", R"(^\d+$)", "\uFF11\uFF12", "\uFF11\uFF12"},
                    MatchCase{"digit_in_class", R"(^[\d.]+$)", "1.\uFF12", "1.\uFF12"},
                    MatchCase{"non_digit", R"(\D+)", "12ab\uFF13", "ab"},
                    MatchCase{"word_han", R"(^\w+$)", "名字abc_1", "名字abc_1"},
                    MatchCase{"word_combining_mark", R"(^\w+$)", "a\u0301", "a\u0301"},
                    MatchCase{"word_in_class_with_dot_and_dash", R"(^[\w.-]+$)", "api.基础-url", "api.基础-url"},
                    MatchCase{"non_word", R"(\W+)", "名:=字", ":="},
                    MatchCase{"escaped_backslash_before_s", R"(a\\s)", "a\\s", "a\\s"},
                    MatchCase{"literal_bracket_first_in_class", R"([]\s]+)", "]\u3000]", "]\u3000]"},
                    MatchCase{"quoted_text_is_literal", R"(\Q\s\E)", "\\s", "\\s"},
                    MatchCase{"dollar_not_before_final_lf", R"(^\d+$)", "123\n", std::nullopt},
                    MatchCase{"multiline_dollar_before_lf", R"((?m)^b$)", "a\nb\nc", "b"},
                    MatchCase{"multiline_dollar_not_before_cr", R"((?m)^b$)", "a\r\nb\r\nc", std::nullopt},
                    MatchCase{"dot_takes_cr", R"((?m)^version:.*$)", "version: 1\r\nx", "version: 1\r"},
                    MatchCase{"dot_not_lf_without_s", R"(a.b)", "a\nb", std::nullopt},
                    MatchCase{"dot_lf_with_s", R"((?s)a.b)", "a\nb", "a\nb"},
                    MatchCase{"dot_is_a_code_point", R"(^.$)", "名", "名"},
                    MatchCase{"lazy_quantifier", R"(<s>(.*?)</s>)", "<s>a</s><s>b</s>", "<s>a</s>"},
                    MatchCase{"case_insensitive", R"((?i)api|base)", "myBASEurl", "BASE"},
                    MatchCase{"leftmost_first_alternation", R"(a|ab)", "ab", "a"},
                    MatchCase{"counted_repetition", R"(^\d+(\.\d+){0,3}$)", "1.2.3.4.5", std::nullopt},
                    MatchCase{"escaped_dash_in_class", R"(^[A-Za-z0-9\-]+(\.[A-Za-z0-9\-]+)+$)", "com.my-app.x",
                              "com.my-app.x"},
                    MatchCase{"posix_class_kept", R"([[:digit:]]+)", "ab12", "12"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RegexCompile, ReportsBadPatternsAndUnsupportedClassEscapes) {
  EXPECT_FALSE(Regex::compile("(unclosed").has_value());
  // \s, \d and \w are accepted between brackets, but the negated \S is reported as an error that
  // names the escape, so a pattern cannot silently mean something else.
  const auto negated_in_class = Regex::compile(R"([\S])");
  ASSERT_FALSE(negated_in_class.has_value());
  EXPECT_NE(negated_in_class.error().find("\\S"), std::string::npos);
}

TEST(RegexGroups, TellWhetherAnOptionalGroupTookPart) {
  const auto regex = Regex::fixed(R"(^[a-z]+://([^/:?#]+)(:\d+)?([^?#]*))");
  const std::string with_port = "https://api.x.com:8443/v1";
  const auto m1 = regex.find(with_port);
  ASSERT_TRUE(m1);
  EXPECT_EQ(m1->group(with_port, 1), "api.x.com");
  // The colon belongs to group 2; group 1 stops before it because its class excludes colons.
  EXPECT_EQ(m1->group(with_port, 2), ":8443");
  const std::string without_port = "https://api.x.com/v1";
  const auto m2 = regex.find(without_port);
  ASSERT_TRUE(m2);
  // A group that took no part gives nullopt, which differs from a group that matched an empty
  // text.
  EXPECT_EQ(m2->group(without_port, 2), std::nullopt);
  EXPECT_EQ(m2->group(without_port, 3), "/v1");
}

TEST(RegexFindAll, IteratesNonOverlappingMatchesAndStepsOverEmptyOnes) {
  // The re delimiter is needed because the pattern contains a parenthesis followed by a quote,
  // which would end a plain raw string early.
  const auto bundle = Regex::fixed(R"re(PRODUCT_BUNDLE_IDENTIFIER = "?([^";]+)"?;)re");
  const std::string text = "PRODUCT_BUNDLE_IDENTIFIER = a.b;\nPRODUCT_BUNDLE_IDENTIFIER = \"c.d\";\n";
  const auto matches = bundle.find_all(text);
  ASSERT_EQ(matches.size(), 2u);
  EXPECT_EQ(matches[0].group(text, 1), "a.b");
  EXPECT_EQ(matches[1].group(text, 1), "c.d");

  // Empty matches advance by a whole code point, never inside one, and none
  // is reported where the previous match ended.
  const auto stars = Regex::fixed("x*");
  const std::string han = "名x字";
  std::vector<std::pair<std::size_t, std::size_t>> spans;
  for (const auto& m : stars.find_all(han)) spans.emplace_back(m.begin(), m.end());
  // The characters take bytes 0-3, 3-4 and 4-7. An empty match at 0 steps over the first to 3,
  // where x matches up to 4. The empty match at 4 is dropped because the last one ended there, and
  // the next try is at 7, the end of the text.
  EXPECT_EQ(spans, (std::vector<std::pair<std::size_t, std::size_t>>{{0, 0}, {3, 4}, {7, 7}}));
}

TEST(RegexReplace, InsertsTheReplacementLiterally) {
  // The lazy middle stops at the first closing tag; a greedy one would run on to the second and
  // swallow the "Keep" entry.
  const auto label = Regex::fixed(R"((<string name="app_name"[^>]*>).*?(</string>))");
  const std::string xml = R"(<string name="app_name">Old</string><string name="app_name">Keep</string>)";
  // The callback's result goes in as it is. Text that looks like a group reference stays text, so
  // the kept tags have to be put back by hand from groups 1 and 2.
  const auto replaced = label.replace_first(xml, [&](const Match& m) {
    return std::string(*m.group(xml, 1)) + R"($1 \1 ${1} \0)" + std::string(*m.group(xml, 2));
  });
  EXPECT_EQ(replaced, R"(<string name="app_name">$1 \1 ${1} \0</string><string name="app_name">Keep</string>)");

  // Optional quotes and a possibly empty value let one pattern match both AB and "".
  const auto team = Regex::fixed(R"(DEVELOPMENT_TEAM = "?[A-Z0-9]*"?;)");
  EXPECT_EQ(team.replace_all("DEVELOPMENT_TEAM = AB;\nDEVELOPMENT_TEAM = \"\";\n",
                             [](const Match&) { return std::string("DEVELOPMENT_TEAM = $0;"); }),
            "DEVELOPMENT_TEAM = $0;\nDEVELOPMENT_TEAM = $0;\n");
  EXPECT_EQ(team.replace_all("nothing here", [](const Match&) { return std::string("x"); }), "nothing here");
}

TEST(RegexEscape, MakesAnyTextMatchOnlyItself) {
  const std::string name = R"(a.b*c\s[名](?i)$)";
  const auto regex = Regex::fixed("^" + escape(name) + "$");
  EXPECT_TRUE(regex.matches(name));
  // Only the dot has become an X here; an unescaped dot would still match it.
  EXPECT_FALSE(regex.matches("aXb*c\\s[名](?i)$"));
}

TEST(RegexCapture, GivesGroupOneTrimmed) {
  const auto name = Regex::fixed(R"((?m)^name:\s*(\S+))");
  // The ideographic space after the colon is taken by \s*, and the one after the name ends \S+.
  EXPECT_EQ(regex_capture(name, "x: 1\nname:\u3000my_app\u3000\n"), "my_app");
  const auto description = Regex::fixed(R"((?m)^description:\s*(.+)$)");
  // The dot takes the carriage return, so group 1 is captured with a space and "\r" at its end;
  // trimming removes both.
  EXPECT_EQ(regex_capture(description, "description: A 应用 \r\n"), "A 应用");
  EXPECT_EQ(regex_capture(description, "name: x\n"), std::nullopt);
}

// Linear-time engine: these finish on a long single line where a
// backtracking engine needs quadratic time or overflows its stack.
TEST(RegexLongLines, FinishOnHalfAMegabyteLine) {
  // 512,000 word characters with no colon or equals sign: each position could start a match, and
  // none can finish one.
  const std::string words(500 * 1024, 'w');
  EXPECT_FALSE(Regex::fixed(R"((\w+)\s*[:=][^:=]*$)").matches(words));

  std::string literal = R"(window.Create(L")";
  // Adds 102,400 pieces of five bytes, each with an escaped quote inside.
  for (int i = 0; i < 100 * 1024; ++i) literal += R"(ab\"c)";
  literal += "\"";
  // The second alternative takes a backslash together with the character after it, so an escaped
  // quote does not close the text and the match runs to the last quote, the end of the line.
  const auto create = Regex::fixed(R"re(window\.Create\(L"((?:[^"\\]|\\.)*)")re");
  const auto match = create.find(literal);
  ASSERT_TRUE(match);
  EXPECT_EQ(match->end(), literal.size());
}

}  // namespace
}  // namespace ks::rx
