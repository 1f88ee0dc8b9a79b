#include "icons/lanczos_resize.h"

#include <gtest/gtest.h>

#include "icons/icon_render.h"
#include "unit/icons/icon_test_support.h"

namespace ks {
namespace {

TEST(LanczosResize, FlatImagesStayExactlyFlat) {
  struct Case {
    std::uint32_t from, to;
  };
  const Case cases[] = {{1024, 16}, {1024, 29}, {1024, 48}, {1024, 167}, {1024, 1024}, {300, 512}, {37, 1000}, {1, 7}};
  for (const Rgba colour :
       {Rgba{30, 120, 220, 255}, Rgba{255, 255, 255, 255}, Rgba{200, 100, 50, 128}, Rgba{1, 254, 0, 3}}) {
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

// The source turned a quarter clockwise.
RgbaImage turned(const RgbaImage& image) {
  RgbaImage out(image.height, image.width);
  for (std::uint32_t y = 0; y < image.height; ++y) {
    for (std::uint32_t x = 0; x < image.width; ++x) out.at(image.height - 1 - y, x) = image.at(x, y);
  }
  return out;
}

RgbaImage turned_back(const RgbaImage& image) { return turned(turned(turned(image))); }

// A banded logo on a transparent ground: upright bands of colour, some
// partly transparent, with hard edges where the filter rings. Its quarter
// turn has the same edges lying down.
RgbaImage banded_logo(std::uint32_t side) {
  struct Band {
    double from, to;
    Rgba colour;
  };
  const Band bands[] = {{0.12, 0.3, {250, 120, 30, 255}},
                        {0.3, 0.45, {20, 90, 200, 200}},
                        {0.55, 0.62, {240, 240, 240, 255}},
                        {0.7, 0.88, {30, 160, 60, 90}}};
  RgbaImage image(side, side);
  for (std::uint32_t x = 0; x < side; ++x) {
    const double u = (x + 0.5) / side;
    for (const Band& band : bands) {
      if (u >= band.from && u < band.to) {
        for (std::uint32_t y = 0; y < side; ++y) image.at(x, y) = band.colour;
      }
    }
  }
  return image;
}

TEST(LanczosResize, AQuarterTurnOfTheSourceTurnsTheResult) {
  struct Case {
    std::uint32_t from, to;
  };
  const Case cases[] = {{300, 48}, {300, 29}, {256, 167}, {64, 200}, {97, 97}};
  for (const Case& c : cases) {
    const RgbaImage logo = banded_logo(c.from);
    const RgbaImage straight = resize_icon(logo, c.to, c.to);
    const RgbaImage via_turn = turned_back(resize_icon(turned(logo), c.to, c.to));
    EXPECT_EQ(test::worst_difference(straight, via_turn), 0) << c.from << " -> " << c.to;
  }
}

// A picture placed on a transparent canvas is resized as the canvas made in
// full would be: wide, tall, thin and partly transparent pictures, each at
// a downscale and an upscale.
TEST(LanczosResize, APlacedPictureResizesAsItsWholeCanvas) {
  struct Case {
    std::uint32_t width, height;
    std::uint8_t alpha;
  };
  const Case cases[] = {{300, 120, 255}, {90, 301, 255}, {257, 1, 255}, {1, 64, 255}, {160, 100, 90}};
  for (const Case& c : cases) {
    const RgbaImage picture = test::test_picture(c.width, c.height, c.alpha);
    const PlacedImage placed = make_square(picture);
    RgbaImage canvas(placed.place.width, placed.place.height);
    composite(canvas, picture, placed.place.left, placed.place.top);
    for (const std::uint32_t size : {29u, 48u, 400u}) {
      EXPECT_EQ(resize_icon(placed, size, size).pixels, resize_icon(canvas, size, size).pixels)
          << c.width << "x" << c.height << " -> " << size;
    }
  }
}

}  // namespace
}  // namespace ks
