/*
 * Checks the Base64 encoder and two decoders against fixed pairs. The strict decoder refuses
 * empty, incomplete or foreign text, while the lenient one takes an unpadded run and keeps the
 * whole bytes it finds.
 */
#include "util/base64.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

namespace ks {
namespace {

TEST(Base64, EncodesWithPaddingAndNoLineBreaks) {
  EXPECT_EQ(base64_encode(""), "");
  EXPECT_EQ(base64_encode("f"), "Zg==");
  EXPECT_EQ(base64_encode("fo"), "Zm8=");
  EXPECT_EQ(base64_encode("foo"), "Zm9v");
  const std::string long_text(100, 'x');
  EXPECT_EQ(base64_encode(long_text).find('\n'), std::string::npos);
  // 100 bytes make 33 full groups and one padded group, so 34 times 4 characters.
  EXPECT_EQ(base64_encode(long_text).size(), 136u);
}

TEST(Base64, DecodesWholeTextAndSkipsLineBreaks) {
  struct Case {
    std::string_view text;
    std::optional<std::string> bytes;
  };
  const Case cases[] = {
      {"Zg==", "f"},
      {"Zm8=", "fo"},
      {"Zm9v", "foo"},
      {"Zm9v\nYmFy\r\n", "foobar"},  // PEM lines
      {"AAE=", std::string("\0\1", 2)},
      {"", std::nullopt},
      {"Zm9", std::nullopt},
      {"Zm9*", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(base64_decode(c.text), c.bytes) << c.text;
}

// Encoded text found inside other text has no padding and may end mid-group.
TEST(Base64, LenientDecodingTakesAnyRunAndDropsLeftoverBits) {
  // Zm8 carries 18 bits: two bytes, with two bits dropped. A lone Z has six bits, too few for a
  // byte.
  const std::pair<std::string_view, std::string> cases[] = {
      {"Zm9v", "foo"},
      {"Zm8", "fo"},
      {"Zg", "f"},
      {"Z", ""},
      {"Zm9vYmFyYg", "foobarb"},
      {"+/+/", "\xFB\xFF\xBF"},
      {"AAE", std::string("\0\1", 2)},
  };
  for (const auto& [run, bytes] : cases) EXPECT_EQ(base64_decode_lenient(run), bytes) << run;
  EXPECT_TRUE(is_base64_char('+') && is_base64_char('/') && is_base64_char('z') && is_base64_char('0'));
  EXPECT_FALSE(is_base64_char('=') || is_base64_char('-') || is_base64_char('_') || is_base64_char(' '));
}

}  // namespace
}  // namespace ks
