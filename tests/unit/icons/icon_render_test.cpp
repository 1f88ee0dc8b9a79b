/*
 * Checks the pixel work behind the icons: blending, squaring, padding, circular and rounded
 * shapes, flattening and rounding to whole pixels. Most tests use a picture of one opaque colour,
 * which resizing leaves unchanged, so a pixel that differs points to wrong placement or masking.
 * Expected positions are written out as numbers in tables and compared pixel by pixel or at the
 * edges where an error of one pixel would show.
 */
#include "icons/icon_render.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "icons/lanczos_resize.h"

namespace ks {
namespace {

// Three different channel values, so that swapped channels would be noticed.
constexpr Rgba kBlue{30, 120, 220, 255};

RgbaImage flat(std::uint32_t side, Rgba colour) { return RgbaImage(side, side, colour); }

Rgba composited(Rgba bottom, Rgba top) {
  RgbaImage canvas(1, 1, bottom);
  composite(canvas, RgbaImage(1, 1, top), 0, 0);
  return canvas.at(0, 0);
}

TEST(Composite, FollowsTheSourceOverCases) {
  struct Case {
    Rgba bottom, top, expected;
  };
  // In the third row the top weighs 128 / 255, about 0.502, so 200 becomes 100.4 and is stored as
  // 100. In the last row 51 / 255 is 0.2, which leaves 255 × 0.8 = 204.
  const Case cases[] = {
      {{10, 20, 30, 40}, {200, 100, 50, 0}, {10, 20, 30, 40}},       // transparent top: bottom stays
      {{10, 20, 30, 40}, {200, 100, 50, 255}, {200, 100, 50, 255}},  // opaque top replaces
      {{0, 0, 0, 255}, {200, 100, 50, 128}, {100, 50, 25, 255}},     // half over opaque black
      {{255, 255, 255, 255}, {0, 0, 0, 51}, {204, 204, 204, 255}},   // a fifth of black over white
  };
  for (const Case& c : cases) {
    const Rgba got = composited(c.bottom, c.top);
    EXPECT_EQ(got.a, c.expected.a);
    // trunc(value × 255) may lose one step on colour.
    EXPECT_NEAR(got.r, c.expected.r, 1);
    EXPECT_NEAR(got.g, c.expected.g, 1);
    EXPECT_NEAR(got.b, c.expected.b, 1);
  }
}

TEST(Composite, KeepsAlphaExactOverTransparentAndOverOpaque) {
  // Alpha 0 and 255 are covered by the table above; this loop takes the values between, where
  // truncating a / 255 × 255 could land one level low.
  for (int a = 1; a < 255; ++a) {
    const Rgba top{200, 100, 50, static_cast<std::uint8_t>(a)};
    EXPECT_EQ(composited({0, 0, 0, 0}, top).a, a) << a;
    EXPECT_EQ(composited({9, 9, 9, 255}, top).a, 255) << a;
    // Over a clear pixel the colour must not darken: the weighted sum has to be divided by the
    // resulting alpha, or 200 at alpha 128 would come out near 100.
    const Rgba over_clear = composited({0, 0, 0, 0}, top);
    EXPECT_NEAR(over_clear.r, 200, 1) << a;
    EXPECT_NEAR(over_clear.g, 100, 1) << a;
  }
}

TEST(Composite, DropsWhatFallsOutsideTheBottom) {
  RgbaImage canvas(4, 4);
  // The 3 x 3 picture spans x -1 to 1 and y 2 to 4, so its first column and last row are dropped
  // and four pixels land on the canvas.
  composite(canvas, flat(3, kBlue), -1, 2);
  for (std::uint32_t y = 0; y < 4; ++y) {
    for (std::uint32_t x = 0; x < 4; ++x) {
      EXPECT_EQ(canvas.at(x, y), (x < 2 && y >= 2) ? kBlue : Rgba{}) << x << "," << y;
    }
  }
}

TEST(MakeSquare, CentresThePictureOnTransparentBands) {
  struct Case {
    std::uint32_t width, height, side, x, y;
  };
  // An odd remainder puts the smaller band first: (1200 - 801) / 2 gives 199 on the left and
  // leaves 200 on the right; 5 x 2 gets one row above and two below.
  const Case cases[] = {{800, 1200, 1200, 200, 0},
                        {1200, 800, 1200, 0, 200},
                        {801, 1200, 1200, 199, 0},
                        {5, 2, 5, 0, 1},
                        {64, 64, 64, 0, 0}};
  for (const Case& c : cases) {
    const PlacedImage square = make_square(RgbaImage(c.width, c.height, kBlue));
    ASSERT_EQ(square.place.width, c.side);
    ASSERT_EQ(square.place.height, c.side);
    for (std::uint32_t y = 0; y < c.side; ++y) {
      for (std::uint32_t x = 0; x < c.side; ++x) {
        const bool inside = x >= c.x && x < c.x + c.width && y >= c.y && y < c.y + c.height;
        ASSERT_EQ(square.at(x, y), inside ? kBlue : Rgba{}) << c.width << "x" << c.height << " at " << x << "," << y;
      }
    }
  }
}

TEST(PaddedSquare, PlacesTheContentOfEachRecipe) {
  struct Case {
    std::uint32_t size;
    float scale;
    std::optional<Rgb> fill;
    std::uint32_t inner, offset;
  };
  const Rgb fill{12, 34, 56};
  // The inner side is size × scale rounded to nearest, and the offset is half the rest rounded
  // down: 108 × 0.62 = 66.96 gives 67, and (108 - 67) / 2 gives 20.
  const Case cases[] = {
      {108, 0.62f, std::nullopt, 67, 20},  {162, 0.62f, std::nullopt, 100, 31}, {216, 0.62f, std::nullopt, 134, 41},
      {324, 0.62f, std::nullopt, 201, 61}, {432, 0.62f, std::nullopt, 268, 82}, {192, 0.8f, fill, 154, 19},
      {512, 0.8f, fill, 410, 51},
  };
  // At 300 pixels the source is shrunk for most rows and enlarged for the last, whose content is
  // 410 wide.
  const PlacedImage source = make_square(flat(300, kBlue));
  for (const Case& c : cases) {
    const RgbaImage canvas = render_padded_square(source, c.size, c.scale, c.fill);
    ASSERT_EQ(canvas.width, c.size);
    const Rgba outside = c.fill ? Rgba{c.fill->r, c.fill->g, c.fill->b, 255} : Rgba{};
    for (std::uint32_t y = 0; y < c.size; ++y) {
      for (std::uint32_t x = 0; x < c.size; ++x) {
        const bool inside = x >= c.offset && x < c.offset + c.inner && y >= c.offset && y < c.offset + c.inner;
        ASSERT_EQ(canvas.at(x, y), inside ? kBlue : outside) << c.size << " at " << x << "," << y;
      }
    }
  }
}

TEST(CircleMask, KeepsTheInsideFadesTheEdgeAndClearsTheCorners) {
  RgbaImage icon = resize_icon(flat(1024, kBlue), 48, 48);
  apply_circle_mask(icon);
  EXPECT_EQ(icon.at(24, 24), kBlue);
  EXPECT_EQ(icon.at(0, 0).a, 0);
  EXPECT_EQ(icon.at(47, 47).a, 0);
  // Centre 0.5 px from the circle: coverage 0.5 … 1 inside, linear fade.
  for (std::uint32_t y = 0; y < 48; ++y) {
    for (std::uint32_t x = 0; x < 48; ++x) {
      // Distance from the pixel's centre to the circle's centre at 24, 24. Pixel (0, 24) has d of
      // about 23.505, coverage 0.995 and so alpha 253 after truncation.
      const float d = std::hypot(x + 0.5f - 24.0f, y + 0.5f - 24.0f);
      const float coverage = std::clamp(24.0f - d + 0.5f, 0.0f, 1.0f);
      ASSERT_EQ(icon.at(x, y).a, static_cast<std::uint8_t>(255.0f * coverage)) << x << "," << y;
      // Mirroring left to right and swapping x with y together imply the top to bottom symmetry as
      // well.
      ASSERT_EQ(icon.at(x, y).a, icon.at(47 - x, y).a);
      ASSERT_EQ(icon.at(x, y).a, icon.at(y, x).a);
      ASSERT_EQ(icon.at(x, y).r, kBlue.r) << "colour is left alone";
    }
  }
}

TEST(MacIcon, RoundedIconsHaveTheirContentSizeAndMargin) {
  struct Case {
    std::uint32_t px, content, offset;
  };
  // The content is 824 / 1024 of the icon, rounded: 64 gives 51.5 and so 52, with a margin of (64
  // - 52) / 2 = 6.
  const Case cases[] = {{16, 13, 1},    {32, 26, 3},    {64, 52, 6},     {128, 103, 12},
                        {256, 206, 25}, {512, 412, 50}, {1024, 824, 100}};
  const PlacedImage source = make_square(flat(1024, kBlue));
  for (const Case& c : cases) {
    const RgbaImage icon = render_mac_icon(source, c.px, true);
    ASSERT_EQ(icon.width, c.px);
    // Halfway along a side the edge is straight, so the samples on either side of it are
    // unaffected by the rounded corners.
    const std::uint32_t mid = c.offset + c.content / 2;
    EXPECT_EQ(icon.at(c.offset - 1, mid).a, 0) << c.px;
    EXPECT_EQ(icon.at(c.offset, mid), kBlue) << c.px;
    EXPECT_EQ(icon.at(c.offset + c.content - 1, mid), kBlue) << c.px;
    EXPECT_EQ(icon.at(c.offset + c.content, mid).a, 0) << c.px;
    EXPECT_EQ(icon.at(mid, c.offset - 1).a, 0) << c.px;
    EXPECT_EQ(icon.at(c.offset, c.offset).a, 0) << c.px << ": the corner is cut";
  }
  const RgbaImage big = render_mac_icon(source, 1024, true);
  EXPECT_EQ(big.at(100, 100).a, 0);
  EXPECT_EQ(big.at(512, 512), kBlue);
  for (std::uint32_t i = 0; i < 1024; ++i) {
    // The outermost and innermost lines of both margins: the content covers 100 to 923.
    for (const std::uint32_t m : {0u, 99u, 924u, 1023u}) {
      ASSERT_EQ(big.at(i, m).a, 0);
      ASSERT_EQ(big.at(m, i).a, 0);
    }
  }
}

TEST(MacIcon, UnroundedIconIsAPlainResize) {
  // The picture is not square, so the comparison includes the transparent bands above and below
  // it.
  const PlacedImage source = make_square(RgbaImage(900, 600, kBlue));
  const RgbaImage icon = render_mac_icon(source, 16, false);
  EXPECT_EQ(icon.pixels, resize_icon(source, 16, 16).pixels);
}

TEST(Flatten, BlendsOntoTheColourWithIntegerDivision) {
  struct Case {
    Rgba pixel;
    Rgb background, expected;
  };
  // The first red value is (200 × 128 + 255 × 127) / 255 = 57985 / 255, which is 227 after integer
  // division.
  const Case cases[] = {
      {{200, 100, 50, 128}, {255, 255, 255}, {227, 177, 152}},
      {{200, 100, 50, 255}, {1, 2, 3}, {200, 100, 50}},
      {{200, 100, 50, 0}, {1, 2, 3}, {1, 2, 3}},
      {{0, 0, 0, 1}, {255, 255, 255}, {254, 254, 254}},
  };
  for (const Case& c : cases) {
    // Reads the second pixel, so converting just the first would not pass.
    EXPECT_EQ(flatten_onto_background(RgbaImage(2, 1, c.pixel), c.background).at(1, 0), c.expected);
  }
}

TEST(RoundedPixels, RoundsHalfAwayAndSaturates) {
  EXPECT_EQ(rounded_pixels(51.5f), 52u);
  EXPECT_EQ(rounded_pixels(66.96f), 67u);
  // Negative, NaN and too large values need explicit handling, because converting them straight
  // from float to an unsigned integer is undefined in C++.
  EXPECT_EQ(rounded_pixels(-3.0f), 0u);
  EXPECT_EQ(rounded_pixels(std::numeric_limits<float>::quiet_NaN()), 0u);
  EXPECT_EQ(rounded_pixels(1e20f), std::numeric_limits<std::uint32_t>::max());
}

}  // namespace
}  // namespace ks
