#include <gtest/gtest.h>

#include <fstream>

#include "support/recording_app.h"
#include "util/image_data_url.h"
#include "support/temp_home.h"

namespace ks {
namespace {

namespace fs = std::filesystem;

using test::invoke_command;

TEST(ReadImage, AnswersADataUrlOrTheFixedMessage) {
  test::TempHome home;
  std::ofstream(home.path() / "图标.PNG", std::ios::binary) << "abc";
  const Answer image = invoke_command("read_image", {{"path", (home.path() / "图标.PNG").string()}});
  ASSERT_TRUE(image.ok);
  EXPECT_EQ(image.json, "\"data:image/png;base64,YWJj\"");

  // Larger than any icon source: refused before it is read.
  std::ofstream(home.path() / "huge.png");
  std::filesystem::resize_file(home.path() / "huge.png", kImageFileLimit + 1);
  for (const auto& path : {home.path() / "missing.png", home.path(), home.path() / "huge.png"}) {
    const Answer missing = invoke_command("read_image", {{"path", path.string()}});
    EXPECT_FALSE(missing.ok);
    EXPECT_EQ(missing.json, "\"无法读取图片\"");
  }
}

}  // namespace
}  // namespace ks
