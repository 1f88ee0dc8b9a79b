/*
 * Checks UTF-8 validation, lossy decoding, the white-space test, trimming, and reading and
 * appending single code points. The parameterised suite runs is_valid and decode_lossy on the same
 * bytes, so a row ties the verdict to the exact replacement text. The plain tests below it call
 * the other functions on literal text and compare exact results.
 */
#include <gtest/gtest.h>

#include "util/utf8.h"

namespace ks::utf8 {
namespace {

struct ValidityCase {
  const char* name;
  std::string bytes;
  bool valid;
  // Same as bytes when valid is true; otherwise the text with U+FFFD in place of the ill-formed
  // parts.
  std::string lossy;
};

class Utf8Validity : public testing::TestWithParam<ValidityCase> {};

TEST_P(Utf8Validity, ChecksAndReplacesIllFormedSequences) {
  const auto& c = GetParam();
  EXPECT_EQ(is_valid(c.bytes), c.valid);
  EXPECT_EQ(decode_lossy(c.bytes), c.lossy);
}

// Overlong, surrogate and above-maximum rows expect one U+FFFD per byte, because the second byte
// is already out of range for its lead: E0 80 AF gives three. The literal "\xE4\xB8" is kept apart
// from "a" because a hex escape takes in all hex digits that follow, so "\xB8a" would be a single
// escape.
INSTANTIATE_TEST_SUITE_P(
    Cases, Utf8Validity,
    testing::Values(ValidityCase{"ascii", "abc", true, "abc"}, ValidityCase{"han_and_emoji", "中文😀", true, "中文😀"},
                    ValidityCase{"overlong_slash", "\xC0\xAF", false, "\uFFFD\uFFFD"},
                    ValidityCase{"overlong_three_byte", "\xE0\x80\xAF", false, "\uFFFD\uFFFD\uFFFD"},
                    ValidityCase{"surrogate", "\xED\xA0\x80", false, "\uFFFD\uFFFD\uFFFD"},
                    ValidityCase{"above_max", "\xF4\x90\x80\x80", false, "\uFFFD\uFFFD\uFFFD\uFFFD"},
                    // A truncated sequence is one maximal subpart: one U+FFFD.
                    ValidityCase{"truncated_then_ascii",
                                 "\xE4\xB8"
                                 "a",
                                 false,
                                 "\uFFFD"
                                 "a"},
                    ValidityCase{"truncated_at_end", "a\xF0\x9F\x98", false, "a\uFFFD"},
                    ValidityCase{"lone_continuation", "\x80x", false, "\uFFFDx"},
                    ValidityCase{"latin1_byte", "caf\xE9", false, "caf\uFFFD"},
                    // Long ASCII runs are skipped a word at a time.
                    ValidityCase{"ascii_words_then_han", "0123456789abcdef中", true, "0123456789abcdef中"},
                    ValidityCase{"ascii_words_then_latin1", "0123456789\xE9z", false, "0123456789\uFFFDz"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Utf8WhiteSpace, FollowsUnicodeWhiteSpaceNotIsspace) {
  for (char32_t c : {U'\t', U'\n', U'\v', U'\f', U'\r', U' ', U'\u0085', U'\u00A0', U'\u1680', U'\u2000', U'\u200A',
                     U'\u2028', U'\u2029', U'\u202F', U'\u205F', U'\u3000'}) {
    // The cast makes a failure print the code point as a number.
    EXPECT_TRUE(is_white_space(c)) << static_cast<std::uint32_t>(c);
  }
  // Zero-width space and the BOM are not white space; neither are the
  // information separators that isspace does not count either.
  for (char32_t c : {U'\u200B', U'\uFEFF', U'\u001C', U'a', U'\u180E'}) {
    EXPECT_FALSE(is_white_space(c)) << static_cast<std::uint32_t>(c);
  }
}

TEST(Utf8Trim, RemovesUnicodeWhiteSpaceAtTheEndsOnly) {
  EXPECT_EQ(trim("\u3000 \t中 文\u00A0\n"), "中 文");
  EXPECT_EQ(trim_start("\u2003x "), "x ");
  EXPECT_EQ(trim_end(" x\u2029"), " x");
  EXPECT_EQ(trim("\u3000\u3000"), "");
  EXPECT_EQ(trim("\u200Bx\u200B"), "\u200Bx\u200B");
}

TEST(Utf8CodePoints, DecodesAndAppends) {
  std::string_view text = "a中😀";
  // The Han character starts at byte 1 and takes three bytes, so reading it must move pos to 4.
  std::size_t pos = 1;
  EXPECT_EQ(next_code_point(text, pos), U'中');
  EXPECT_EQ(pos, 4u);
  std::string out;
  for (char32_t c : {U'a', U'\u00E9', U'中', U'\U0001F600'}) append(out, c);
  EXPECT_EQ(out, "a\u00E9中😀");
}

}  // namespace
}  // namespace ks::utf8
