#include "util/error_text.h"

#include <gtest/gtest.h>

#include <expected>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/host_system.h"
#include "platform/system_error.h"

namespace ks {
namespace {

// Code 2 means a missing file on both systems (ENOENT, ERROR_FILE_NOT_FOUND);
// its text is each system's own, as the platform layer gives it.
const std::error_code kMissing(2, std::system_category());

std::string system_text(const std::error_code& error) { return platform::system_error_text(error); }

constexpr std::string_view kMissingAdvice = "文件或文件夹不存在，请检查路径后再试";

TEST(ErrorText, JoinsContextAndSystemMessageWithTheCode) {
  ASSERT_FALSE(system_text(kMissing).empty());
  const std::string missing = std::string(kMissingAdvice) + "（" + system_text(kMissing) + " (os error 2)）";
  EXPECT_EQ(os_error_text(kMissing), missing);
  EXPECT_EQ(error_context("读取失败 /a/b", kMissing), "读取失败 /a/b: " + missing);
  EXPECT_EQ(error_context("保存失败 x", "program not found"), "保存失败 x: program not found");
  const std::error_code invalid = std::make_error_code(std::errc::invalid_argument);
  EXPECT_EQ(os_error_text(invalid), system_text(invalid) + " (os error " + std::to_string(invalid.value()) + ")");
}

// The failures a user can act on say what to do first, the system's own
// words after it.
TEST(ErrorText, CommonFailuresSayWhatToDo) {
  const std::vector<std::pair<std::errc, std::string_view>> cases{
      {std::errc::read_only_file_system, "这个位置是只读的"},
      {std::errc::permission_denied, "没有权限访问这个文件或文件夹"},
      {std::errc::no_space_on_device, "磁盘空间不足"},
      {std::errc::no_such_file_or_directory, kMissingAdvice},
      {std::errc::filename_too_long, "路径太长"},
  };
  for (const auto& [code, advice] : cases) {
    const std::error_code error = std::make_error_code(code);
    const std::string text = os_error_text(error);
    EXPECT_TRUE(text.starts_with(advice)) << text;
    EXPECT_TRUE(text.ends_with("（" + system_text(error) + " (os error " + std::to_string(error.value()) + ")）"))
        << text;
  }
}

// Each system's own number for a name too long (ENAMETOOLONG, and on Windows
// ERROR_FILENAME_EXCED_RANGE, which a path past the system's limit gives).
TEST(ErrorText, ANameTooLongSaysToUseAShorterPlace) {
  const std::error_code error(platform::os_name() == "windows" ? 206 : 36, std::system_category());
  EXPECT_TRUE(os_error_text(error).starts_with("路径太长，请换到路径更短的位置再试（")) << os_error_text(error);
}

TEST(ErrorText, WithContextPassesValuesThrough) {
  EXPECT_EQ(with_context(std::expected<int, std::error_code>(7), "遍历目录失败").value(), 7);
  const auto failed = with_context(std::expected<int, std::error_code>(std::unexpected(kMissing)), "遍历目录失败");
  EXPECT_EQ(failed.error(),
            "遍历目录失败: " + std::string(kMissingAdvice) + "（" + system_text(kMissing) + " (os error 2)）");
}

}  // namespace
}  // namespace ks
