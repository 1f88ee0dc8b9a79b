#include "util/error_text.h"

#include <gtest/gtest.h>

#include <expected>
#include <system_error>

#include "platform/system_error.h"

namespace ks {
namespace {

// Code 2 means a missing file on both systems (ENOENT, ERROR_FILE_NOT_FOUND);
// its text is each system's own, as the platform layer gives it.
const std::error_code kMissing(2, std::system_category());

std::string system_text(const std::error_code& error) { return platform::system_error_text(error); }

TEST(ErrorText, JoinsContextAndSystemMessageWithTheCode) {
  ASSERT_FALSE(system_text(kMissing).empty());
  EXPECT_EQ(os_error_text(kMissing), system_text(kMissing) + " (os error 2)");
  EXPECT_EQ(error_context("读取失败 /a/b", kMissing), "读取失败 /a/b: " + system_text(kMissing) + " (os error 2)");
  EXPECT_EQ(error_context("保存失败 x", "program not found"), "保存失败 x: program not found");
}

TEST(ErrorText, WithContextPassesValuesThrough) {
  EXPECT_EQ(with_context(std::expected<int, std::error_code>(7), "遍历目录失败").value(), 7);
  const auto failed = with_context(std::expected<int, std::error_code>(std::unexpected(kMissing)), "遍历目录失败");
  EXPECT_EQ(failed.error(), "遍历目录失败: " + system_text(kMissing) + " (os error 2)");
}

}  // namespace
}  // namespace ks
