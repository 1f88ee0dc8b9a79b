#pragma once
// Helpers of the generate_icons tests: the command's options and answers, a
// source picture, and the check that a refused run leaves the project as it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/recording_app.h"
#include "support/temp_home.h"
#include "unit/icons/icon_test_support.h"
#include "support/scratch_project.h"

namespace ks::test {

inline Json options(const std::filesystem::path& source, std::vector<std::string> platforms, bool adaptive = true,
                    std::string background = "#ffffff") {
  return {{"source", source.string()},
          {"platforms", std::move(platforms)},
          {"background", std::move(background)},
          {"androidAdaptive", adaptive},
          {"macRounded", true}};
}

inline Answer generate(const ScratchProject& project, const Json& opts) {
  return invoke_command("generate_icons", {{"path", project.path()}, {"options", opts}});
}

inline std::string error_of(const Answer& answer) {
  EXPECT_FALSE(answer.ok);
  return Json::parse(answer.json).get<std::string>();
}

// A 1024 px source with a transparent margin and a half-transparent bar.
inline std::filesystem::path write_source(const std::filesystem::path& folder, std::uint32_t width = 1024,
                                          std::uint32_t height = 1024, std::uint8_t alpha = 255) {
  RgbaImage image = test_picture(width, height, alpha);
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width / 10; ++x) image.at(x, y) = {};
  }
  const std::filesystem::path file = folder / "logo.png";
  write_png_file(file, image);
  return file;
}

// A source in `folder` and the start of the message that refuses it.
struct RefusedSource {
  std::string source;
  std::vector<std::string> platforms;
  std::string message_start;
};

// Each source is refused with its message, and the project keeps its files.
inline void expect_refused_without_writing(const std::filesystem::path& folder,
                                           const std::vector<RefusedSource>& cases) {
  for (const RefusedSource& c : cases) {
    ScratchProject project("partial_app");
    const auto before = project.files();
    const std::string message = error_of(generate(project, options(folder / c.source, c.platforms)));
    EXPECT_TRUE(message.starts_with(c.message_start)) << c.source << ": " << message;
    EXPECT_GT(message.size(), std::string("无法读取图片: ").size()) << c.source;
    EXPECT_EQ(project.files(), before) << c.source;
  }
}

class GenerateIcons : public ::testing::Test {
 protected:
  TempHome home;
};

}  // namespace ks::test
