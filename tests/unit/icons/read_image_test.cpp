/*
 * Runs the read_image command on files written into a temporary home and compares its whole JSON
 * answer. One test gives it a picture that decodes and expects the file's data URL; the other
 * gives it paths that yield no usable picture and expects a refusal with the exact message for
 * each. Both wrap the expected text with the same JSON helper, so quoting and escaping are
 * compared as well.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <utility>
#include <vector>

#include "icon_test_support.h"
#include "support/recording_app.h"
#include "support/scratch_project.h"
#include "util/image_data_url.h"
#include "support/temp_home.h"

namespace ks {
namespace {

namespace fs = std::filesystem;

using test::invoke_command;

constexpr std::string_view kUnreadable = "无法读取图片：文件不存在、打不开或太大，请换一张图片";
constexpr std::string_view kUndecodable =
    "无法读取图片: 文件不是完整的 PNG / JPG / WebP 图片（可能已损坏、不完整或扩展名不对），请换一张图片。详情：";

std::string json_text(std::string_view text) { return Json(std::string(text)).dump(); }

// The preview is the file's data URL, given only for a file that decodes as
// the icon generation will decode it.
TEST(ReadImage, AnswersADataUrlOfAnImageThatDecodes) {
  test::TempHome home;
  // The name is not ASCII and its ending is in capitals, yet the answer must still say image/png.
  const fs::path image = home.path() / "图标.PNG";
  test::write_png_file(image, test::test_picture(3, 2));
  const Answer answer = invoke_command("read_image", {{"path", image.string()}});
  ASSERT_TRUE(answer.ok) << answer.json;
  EXPECT_EQ(answer.json, json_text(*image_data_url(image)));
  EXPECT_TRUE(answer.json.starts_with("\"data:image/png;base64,"));
}

TEST(ReadImage, RefusesWhatIsNoUsableImageWhenItIsChosen) {
  test::TempHome home;
  const fs::path whole = home.path() / "whole.png";
  test::write_png_file(whole, test::test_picture(64, 64));
  const std::string png = test::read_bytes(whole);
  std::ofstream(home.path() / "notes.png", std::ios::binary) << "abc";
  // Half of a real PNG still begins like one, so its message is about a missing end, unlike that
  // for the three bytes of notes.png.
  std::ofstream(home.path() / "truncated.png", std::ios::binary) << png.substr(0, png.size() / 2);
  // Larger than any icon source: refused before it is read.
  std::ofstream(home.path() / "huge.png");
  // One byte past the limit is the smallest size to refuse; resize_file sets it without the test
  // writing that much content.
  std::filesystem::resize_file(home.path() / "huge.png", kImageFileLimit + 1);

  // The first two can be read but not decoded, so the decoder's detail follows the fixed text. A
  // missing file, a folder and an oversized file share one message without detail.
  const std::vector<std::pair<fs::path, std::string>> cases{
      {home.path() / "notes.png", std::string(kUndecodable) + "not a PNG file"},
      {home.path() / "truncated.png", std::string(kUndecodable) + "unexpected end of file (truncated PNG)"},
      {home.path() / "missing.png", std::string(kUnreadable)},
      {home.path(), std::string(kUnreadable)},
      {home.path() / "huge.png", std::string(kUnreadable)},
  };
  for (const auto& [path, message] : cases) {
    const Answer answer = invoke_command("read_image", {{"path", path.string()}});
    EXPECT_FALSE(answer.ok) << path;
    EXPECT_EQ(answer.json, json_text(message)) << path;
  }
}

}  // namespace
}  // namespace ks
