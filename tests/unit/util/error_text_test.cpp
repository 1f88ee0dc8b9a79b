#include "util/error_text.h"

#include <gtest/gtest.h>

#include <expected>
#include <system_error>

namespace ks {
namespace {

TEST(ErrorText, JoinsContextAndSystemMessageWithTheCode) {
  const std::error_code denied(13, std::system_category());
  EXPECT_EQ(os_error_text(denied), "Permission denied (os error 13)");
  EXPECT_EQ(error_context("读取失败 /a/b", denied), "读取失败 /a/b: Permission denied (os error 13)");
  EXPECT_EQ(error_context("保存失败 x", "program not found"), "保存失败 x: program not found");
}

TEST(ErrorText, WithContextPassesValuesThrough) {
  EXPECT_EQ(with_context(std::expected<int, std::error_code>(7), "遍历目录失败").value(), 7);
  const auto failed = with_context(
      std::expected<int, std::error_code>(std::unexpected(std::error_code(2, std::system_category()))), "遍历目录失败");
  EXPECT_EQ(failed.error(), "遍历目录失败: No such file or directory (os error 2)");
}

}  // namespace
}  // namespace ks
