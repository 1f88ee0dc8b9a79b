#include "icons/lanczos_resize.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "icons/image_decode.h"
#include "support/temp_home.h"
#include "unit/icons/icon_test_support.h"

namespace ks {
namespace {

namespace fs = std::filesystem;

TEST(LanczosResize, FlatImagesStayExactlyFlat) {
  struct Case {
    std::uint32_t from, to;
  };
  const Case cases[] = {{1024, 16}, {1024, 29}, {1024, 48}, {1024, 167}, {1024, 1024}, {300, 512}, {37, 1000}, {1, 7}};
  for (const Rgba colour : {Rgba{30, 120, 220, 255}, Rgba{255, 255, 255, 255}, Rgba{200, 100, 50, 128},
                            Rgba{1, 254, 0, 3}}) {
    for (const Case& c : cases) {
      const RgbaImage out = resize_icon(RgbaImage(c.from, c.from, colour), c.to, c.to);
      ASSERT_EQ(out.width, c.to);
      ASSERT_EQ(out.height, c.to);
      for (const Rgba p : out.pixels) ASSERT_EQ(p, colour) << c.from << " -> " << c.to;
    }
  }
}

TEST(LanczosResize, SameSizeIsTheIdentityAndTransparencyStaysClear) {
  const RgbaImage picture = test::test_picture(97, 97);
  EXPECT_EQ(resize_icon(picture, 97, 97).pixels, picture.pixels);
  for (const Rgba p : resize_icon(RgbaImage(500, 500), 48, 48).pixels) ASSERT_EQ(p, Rgba{});
}

TEST(LanczosResize, TransparentPixelsLendNoColour) {
  // Half red, half fully transparent black: the edge stays red, never darkens.
  RgbaImage image(200, 200);
  for (std::uint32_t y = 0; y < 200; ++y) {
    for (std::uint32_t x = 0; x < 100; ++x) image.at(x, y) = {255, 0, 0, 255};
  }
  const RgbaImage out = resize_icon(image, 30, 30);
  for (const Rgba p : out.pixels) {
    if (p.a > 0) {
      ASSERT_EQ(p.r, 255) << "alpha " << int(p.a);
    }
  }
}

// The same resizes made by Pillow's Lanczos filter, an independent implementation.
TEST(LanczosResize, AgreesWithPillowWithinTwoLevels) {
  test::TempHome home;
  struct Case {
    std::uint32_t from, to;
  };
  const Case cases[] = {{1024, 48}, {1024, 167}, {1024, 512}, {300, 29}, {64, 200}};
  for (const Case& c : cases) {
    const fs::path source = home.path() / "source.png";
    const fs::path expected = home.path() / ("pillow-" + std::to_string(c.to) + ".png");
    test::write_png_file(source, test::test_picture(c.from, c.from));
    test::python("from PIL import Image\nImage.open('" + source.string() + "').resize((" + std::to_string(c.to) +
                 "," + std::to_string(c.to) + "), Image.LANCZOS).save('" + expected.string() + "')");
    const RgbaImage theirs = decode_image_file(expected).value();
    const RgbaImage ours = resize_icon(test::test_picture(c.from, c.from), c.to, c.to);
    ASSERT_EQ(theirs.pixels.size(), ours.pixels.size());
    int worst = 0;
    for (std::size_t i = 0; i < ours.pixels.size(); ++i) {
      const Rgba a = ours.pixels[i], b = theirs.pixels[i];
      worst = std::max({worst, std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b), std::abs(a.a - b.a)});
    }
    EXPECT_LE(worst, 2) << c.from << " -> " << c.to;
  }
}

}  // namespace
}  // namespace ks
