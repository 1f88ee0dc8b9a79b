#include "util/base64.h"

#include <gtest/gtest.h>

#include <string>

namespace ks {
namespace {

TEST(Base64, EncodesWithPaddingAndNoLineBreaks) {
  EXPECT_EQ(base64_encode(""), "");
  EXPECT_EQ(base64_encode("f"), "Zg==");
  EXPECT_EQ(base64_encode("fo"), "Zm8=");
  EXPECT_EQ(base64_encode("foo"), "Zm9v");
  const std::string long_text(100, 'x');
  EXPECT_EQ(base64_encode(long_text).find('\n'), std::string::npos);
  EXPECT_EQ(base64_encode(long_text).size(), 136u);
}

}  // namespace
}  // namespace ks
