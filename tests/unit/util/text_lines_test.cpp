#include "util/text_lines.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace ks {
namespace {

TEST(SplitLines, SplitsAtLineFeedsAndDropsTheCarriageReturnsOfCrLfText) {
  struct Case {
    const char* name;
    std::string_view text;
    std::vector<std::string_view> lines;
  };
  const Case cases[] = {
      {"empty text", "", {}},
      {"one line without a line feed", "a", {"a"}},
      {"a final line feed begins no line", "a\n", {"a"}},
      {"only a line feed", "\n", {""}},
      {"empty lines inside are kept", "a\n\nb\n", {"a", "", "b"}},
      {"CR LF", "a\r\nb\r\n", {"a", "b"}},
      {"a last line ending in CR", "a\r\nb\r", {"a", "b"}},
      {"one CR only", "a\r\r\n", {"a\r"}},
      {"a lone CR is no break", "a\rb", {"a\rb"}},
      {"white space is kept", "  a \t\n", {"  a \t"}},
  };
  for (const Case& c : cases) EXPECT_EQ(split_lines(c.text), c.lines) << c.name;
}

TEST(HasTrimmedLine, ComparesEveryLineTrimmedOfUnicodeWhiteSpace) {
  const std::string_view text = "# ignore\r\n  /build/ \n\u3000*.jks\u3000\nlast";
  for (const std::string_view line : {"# ignore", "/build/", "*.jks", "last"}) {
    EXPECT_TRUE(has_trimmed_line(text, line)) << line;
  }
  for (const std::string_view line : {"/build", "build/", "*.jk", "ignore", "# ignore\r"}) {
    EXPECT_FALSE(has_trimmed_line(text, line)) << line;
  }
}

}  // namespace
}  // namespace ks
