#pragma once
// Helpers of the icon tests: test pictures and the independent image tools
// (Debian's Pillow and ImageMagick) run as programs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "icons/image.h"
#include "icons/png_encode.h"
#include "process/process_runner.h"
#include "process/tool_command.h"
#include "util/files.h"

namespace ks::test {

// Debian's interpreter, which has python3-pil (another python3 may come first on PATH).
inline constexpr const char* kDebianPython = "/usr/bin/python3";

// A picture with smooth gradients, a hard-edged disc and a bar: colour
// detail at every scale, fully opaque unless `alpha` says otherwise.
inline RgbaImage test_picture(std::uint32_t width, std::uint32_t height, std::uint8_t alpha = 255) {
  RgbaImage image(width, height);
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      const double u = (x + 0.5) / width, v = (y + 0.5) / height;
      Rgba p{static_cast<std::uint8_t>(40 + 180 * u), static_cast<std::uint8_t>(200 - 150 * v),
             static_cast<std::uint8_t>(90 + 100 * u * v), alpha};
      if ((u - 0.5) * (u - 0.5) + (v - 0.5) * (v - 0.5) < 0.09) p = {250, 210, 30, alpha};
      if (u > 0.42 && u < 0.58 && v > 0.3 && v < 0.7) p = {20, 30, 120, alpha};
      image.at(x, y) = p;
    }
  }
  return image;
}

// The largest difference of one channel between two images of one size.
inline int worst_difference(const RgbaImage& one, const RgbaImage& other) {
  int worst = 0;
  for (std::size_t i = 0; i < one.pixels.size(); ++i) {
    const Rgba a = one.pixels[i], b = other.pixels[i];
    worst = std::max({worst, std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b), std::abs(a.a - b.a)});
  }
  return worst;
}

inline void write_png_file(const std::filesystem::path& path, const RgbaImage& image) {
  ASSERT_TRUE(write_file(path, encode_png(image).value()).has_value());
}

// Runs a tool and gives its standard output; the test fails when it fails.
inline std::string run_tool(PreparedCommand command) {
  const auto captured = run_capture(command);
  EXPECT_TRUE(captured.has_value());
  if (!captured) return {};
  EXPECT_TRUE(captured->success) << captured->stderr_text;
  return captured->stdout_bytes;
}

inline std::string python(const std::string& script) {
  return run_tool(tool_command(kDebianPython).arg("-c").arg(script));
}

}  // namespace ks::test
