/*
 * Checks decode_image_file against pictures made by Pillow and ImageMagick, so that an error
 * shared by the project's own encoder and decoder cannot hide. One test compares chosen pixels
 * with known values for several stored forms; the other compares whole CMYK pictures with Pillow's
 * conversion. The tools must run first, as they write into the temporary directory the files that
 * are then decoded.
 */
#include "icons/image_decode.h"

#include <gtest/gtest.h>

#include "support/temp_home.h"
#include "unit/icons/icon_test_support.h"

namespace ks {
namespace {

namespace fs = std::filesystem;

// Files in the forms other programs write, made by Pillow: the first pixel
// (and the second, where given) after conversion to 8-bit RGBA.
TEST(DecodeImage, ConvertsEveryStoredFormToRgba) {
  test::TempHome home;
  const fs::path dir = home.path();
  test::python("from PIL import Image\nd='" + dir.string() + "/'\n" + R"py(
Image.new('L', (3, 2), 77).save(d + 'grey.png')
Image.new('LA', (3, 2), (77, 128)).save(d + 'grey-alpha.png')
Image.new('I;16', (3, 2), 0x8000).save(d + 'grey16.png')
p = Image.new('P', (2, 1)); p.putpalette([10, 20, 30, 200, 100, 50]); p.putpixel((1, 0), 1)
p.save(d + 'palette.png', transparency=0)
Image.new('RGB', (3, 2), (200, 100, 50)).save(d + 'rgb.png')
Image.new('RGBA', (3, 2), (10, 20, 30, 128)).save(d + 'LOGO.PNG')
Image.new('RGB', (16, 16), (200, 100, 50)).save(d + 'photo.JPEG', quality=100)
Image.new('RGBA', (3, 2), (10, 20, 30, 128)).save(d + 'alpha.webp', lossless=True)
)py");
  struct Case {
    const char* file;
    Rgba first;
    std::optional<Rgba> second;
    int tolerance;
  };
  // Each expected value follows from the script: grey 77 is repeated in all three channels,
  // formats without alpha get 255, and 0x8000 of 0xFFFF scales to 128. Only the JPEG needs a
  // tolerance, since the other files are lossless.
  const Case cases[] = {
      {"grey.png", {77, 77, 77, 255}, {}, 0},
      {"grey-alpha.png", {77, 77, 77, 128}, {}, 0},
      {"grey16.png", {128, 128, 128, 255}, {}, 0},
      {"palette.png", {10, 20, 30, 0}, Rgba{200, 100, 50, 255}, 0},
      {"rgb.png", {200, 100, 50, 255}, {}, 0},
      {"LOGO.PNG", {10, 20, 30, 128}, {}, 0},
      {"photo.JPEG", {200, 100, 50, 255}, {}, 2},
      {"alpha.webp", {10, 20, 30, 128}, {}, 0},
  };
  for (const Case& c : cases) {
    const auto image = decode_image_file(dir / c.file);
    ASSERT_TRUE(image.has_value()) << c.file << ": " << image.error();
    const auto near = [&](Rgba got, Rgba want) {
      EXPECT_NEAR(got.r, want.r, c.tolerance) << c.file;
      EXPECT_NEAR(got.g, want.g, c.tolerance) << c.file;
      EXPECT_NEAR(got.b, want.b, c.tolerance) << c.file;
      EXPECT_EQ(got.a, want.a) << c.file;
    };
    // The corner pixel can stand for the whole file, because apart from the palette picture each
    // one has a single colour.
    near(image->at(0, 0), c.first);
    if (c.second) near(image->at(1, 0), *c.second);
  }
}

// CMYK pictures as ImageMagick and Pillow write them (both with Adobe's
// marker and inverted inks), decoded as Pillow decodes them to RGB.
TEST(DecodeImage, ConvertsCmykJpegsToRgbAsPillowDoes) {
  test::TempHome home;
  const fs::path dir = home.path();
  test::write_png_file(dir / "picture.png", test::test_picture(96, 64));
  test::run_tool(tool_command("/usr/bin/convert").arg((dir / "picture.png").string()).arg("-colorspace").arg("CMYK")
                     .arg((dir / "imagemagick.jpg").string()));
  // The reference is saved as PNG to keep Pillow's result exact, and it is made from the finished
  // JPEG rather than from picture.png, whose colours the compression has already changed.
  test::python("from PIL import Image\nd='" + dir.string() + "/'\n" + R"py(
Image.open(d + 'picture.png').convert('CMYK').save(d + 'pillow.jpg', quality=95)
for name in ('imagemagick', 'pillow'):
    cmyk = Image.open(d + name + '.jpg')
    assert cmyk.mode == 'CMYK', cmyk.mode
    cmyk.convert('RGBA').save(d + name + '-rgba.png')
)py");
  for (const char* name : {"imagemagick", "pillow"}) {
    const auto ours = decode_image_file(dir / (std::string(name) + ".jpg"));
    ASSERT_TRUE(ours.has_value()) << name << ": " << ours.error();
    const RgbaImage theirs = decode_image_file(dir / (std::string(name) + "-rgba.png")).value();
    // Must hold before worst_difference runs, as that function checks no sizes itself.
    ASSERT_EQ(ours->pixels.size(), theirs.pixels.size()) << name;
    EXPECT_LE(test::worst_difference(*ours, theirs), 1) << name;
  }
}

}  // namespace
}  // namespace ks
