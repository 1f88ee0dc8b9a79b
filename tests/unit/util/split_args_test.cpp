#include "util/split_args.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ks {
namespace {

struct SplitCase {
  const char* name;
  std::string text;
  std::vector<std::string> args;
};

class SplitArgs : public testing::TestWithParam<SplitCase> {};

TEST_P(SplitArgs, SplitsLikeTheUserMeansIt) { EXPECT_EQ(split_args(GetParam().text), GetParam().args); }

INSTANTIATE_TEST_SUITE_P(
    Cases, SplitArgs,
    testing::Values(SplitCase{"both_quote_kinds", R"(a "b c" 'd e')", {"a", "b c", "d e"}},
                    SplitCase{"touching_parts_join", R"(x"y z"w)", {"xy zw"}}, SplitCase{"empty_quotes", R"("")", {""}},
                    SplitCase{"two_empty_quotes", R"("" "")", {"", ""}}, SplitCase{"empty_text", "", {}},
                    SplitCase{"only_blanks", " \t\u3000 ", {}},
                    SplitCase{"apostrophe_inside_double_quotes", R"("it's")", {"it's"}},
                    SplitCase{"backslash_is_ordinary", "a\\ b", {"a\\", "b"}},
                    SplitCase{"unclosed_quote_runs_to_end", "\"abc def", {"abc def"}},
                    SplitCase{"unicode_separators", "a\tb\nc\u3000d\u00A0e", {"a", "b", "c", "d", "e"}},
                    SplitCase{"non_ascii_kept", "--dart-define=名字=值 '空 格'", {"--dart-define=名字=值", "空 格"}},
                    SplitCase{"zero_width_space_is_not_a_separator", "a\u200Bb", {"a\u200Bb"}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace ks
