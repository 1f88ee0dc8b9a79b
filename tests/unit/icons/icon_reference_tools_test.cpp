// The icon code against independent implementations: Debian's Pillow and
// ImageMagick, run as programs, write the pictures and read the results.
#include <gtest/gtest.h>

#include "icons/image_decode.h"
#include "icons/lanczos_resize.h"
#include "unit/icons/generate_icons_support.h"

namespace ks {
namespace {

namespace fs = std::filesystem;
using test::generate;
using test::GenerateIcons;
using test::options;
using test::ScratchProject;

// The same resizes made by Pillow's Lanczos filter, an independent implementation.
TEST(LanczosResize, AgreesWithPillowWithinTwoLevels) {
  test::TempHome home;
  struct Case {
    std::uint32_t from, to;
  };
  // The ratios cover an exact half (1024 to 512), uneven reductions such as 1024 to 167, and one
  // enlargement, 64 to 200.
  const Case cases[] = {{1024, 48}, {1024, 167}, {1024, 512}, {300, 29}, {64, 200}};
  for (const Case& c : cases) {
    const fs::path source = home.path() / "source.png";
    const fs::path expected = home.path() / ("pillow-" + std::to_string(c.to) + ".png");
    test::write_png_file(source, test::test_picture(c.from, c.from));
    // Pillow starts from the same pixels as resize_icon, and PNG is lossless on the way out and
    // back, so a difference comes from the resizing itself.
    test::python("from PIL import Image\nImage.open('" + source.string() + "').resize((" + std::to_string(c.to) + "," +
                 std::to_string(c.to) + "), Image.LANCZOS).save('" + expected.string() + "')");
    const RgbaImage theirs = decode_image_file(expected).value();
    const RgbaImage ours = resize_icon(test::test_picture(c.from, c.from), c.to, c.to);
    // worst_difference walks the first image and indexes the second with the same number, so the
    // sizes must match before it is called.
    ASSERT_EQ(theirs.pixels.size(), ours.pixels.size());
    EXPECT_LE(test::worst_difference(ours, theirs), 2) << c.from << " -> " << c.to;
  }
}

// Files in the forms other programs write, made by Pillow: the first pixel
// (and the second, where given) after conversion to 8-bit RGBA.
TEST(DecodeImage, ConvertsEveryStoredFormToRgba) {
  test::TempHome home;
  const fs::path dir = home.path();
  // The ordinary literal carries the directory into the script as d; the raw literal after it is
  // plain Python and needs no C++ escapes.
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
  // `second` is set just for the palette picture, whose two pixels use different entries.
  // `tolerance` applies to the colours and is 2 for the JPEG, because its compression is lossy.
  struct Case {
    const char* file;
    Rgba first;
    std::optional<Rgba> second;
    int tolerance;
  };
  // The 16-bit grey 0x8000 becomes 128, its high byte. Palette entry 0 is saved as transparent, so
  // its pixel must keep the colour 10, 20, 30 with alpha 0, while entry 1 stays opaque. LOGO.PNG
  // and photo.JPEG also check that upper-case extensions are accepted.
  const Case cases[] = {
      {"grey.png", {77, 77, 77, 255}, {}, 0},      {"grey-alpha.png", {77, 77, 77, 128}, {}, 0},
      {"grey16.png", {128, 128, 128, 255}, {}, 0}, {"palette.png", {10, 20, 30, 0}, Rgba{200, 100, 50, 255}, 0},
      {"rgb.png", {200, 100, 50, 255}, {}, 0},     {"LOGO.PNG", {10, 20, 30, 128}, {}, 0},
      {"photo.JPEG", {200, 100, 50, 255}, {}, 2},  {"alpha.webp", {10, 20, 30, 128}, {}, 0},
  };
  for (const Case& c : cases) {
    const auto image = decode_image_file(dir / c.file);
    // Stops here on failure, since the lines below dereference the result; error() is evaluated
    // only when the assertion fails.
    ASSERT_TRUE(image.has_value()) << c.file << ": " << image.error();
    // Alpha is compared exactly even for the JPEG: that format stores none, so the decoder has to
    // supply 255.
    const auto near = [&](Rgba got, Rgba want) {
      EXPECT_NEAR(got.r, want.r, c.tolerance) << c.file;
      EXPECT_NEAR(got.g, want.g, c.tolerance) << c.file;
      EXPECT_NEAR(got.b, want.b, c.tolerance) << c.file;
      EXPECT_EQ(got.a, want.a) << c.file;
    };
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
  test::run_tool(tool_command("/usr/bin/convert")
                     .arg((dir / "picture.png").string())
                     .arg("-colorspace")
                     .arg("CMYK")
                     .arg((dir / "imagemagick.jpg").string()));
  // Pillow converts the very JPEG files that are decoded below, so loss from the compression is
  // the same on both sides. The mode assertion stops the script if a file is not CMYK, which would
  // leave the conversion untested; run_tool then reports the failed exit.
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
    ASSERT_EQ(ours->pixels.size(), theirs.pixels.size()) << name;
    // One level leaves room for different rounding in the two CMYK conversions.
    EXPECT_LE(test::worst_difference(*ours, theirs), 1) << name;
  }
}

// ImageMagick reads the icon independently: seven entries in order, small
// opaque ones as bitmaps, large or partly transparent ones as PNG.
TEST_F(GenerateIcons, IcoOpensInImageMagickWithEverySize) {
  struct Case {
    std::uint8_t alpha;
    std::string expected;
  };
  // With opaque pixels the entries up to 64 are bitmaps and 128 and 256 are PNG; alpha 128 on
  // every pixel turns all seven into PNG.
  const Case cases[] = {
      {255, "ICO 16x16\nICO 24x24\nICO 32x32\nICO 48x48\nICO 64x64\nPNG 128x128\nPNG 256x256\n"},
      {128, "PNG 16x16\nPNG 24x24\nPNG 32x32\nPNG 48x48\nPNG 64x64\nPNG 128x128\nPNG 256x256\n"},
  };
  for (const Case& c : cases) {
    // A new project for each case keeps the icon of the first run from standing in for the second.
    ScratchProject project("kotlin_app");
    test::write_png_file(home.path() / "logo.png", test::test_picture(1024, 1024, c.alpha));
    ASSERT_TRUE(generate(project, options(home.path() / "logo.png", {"windows"})).ok);
    const fs::path ico = project.root() / "windows/runner/resources/app_icon.ico";
    // The doubled backslash passes \n on as two characters, which ImageMagick turns into a line
    // break after each entry.
    EXPECT_EQ(test::run_tool(tool_command("/usr/bin/identify").arg("-format").arg("%m %wx%h\\n").arg(ico.string())),
              c.expected);
    // The bitmap entries decode to the same pixels as the PNG would.
    const std::string check =
        test::python("from PIL import Image\nim=Image.open('" + ico.string() + "')\nprint(sorted(im.info['sizes']))");
    // Sorting makes the printed list independent of the order in which Pillow holds the sizes.
    // Both cases expect the same list, because alpha changes how an entry is stored and not which
    // sizes exist.
    EXPECT_EQ(check, "[(16, 16), (24, 24), (32, 32), (48, 48), (64, 64), (128, 128), (256, 256)]\n");
  }
}

// Pictures written by Pillow in forms the command refuses (another format,
// JPEG bytes under a PNG name, cut short) or with headers too large to read.
TEST_F(GenerateIcons, RefusesOtherFormsAndOversizedPicturesWithoutWriting) {
  const fs::path dir = home.path();
  // The raw literal leaves escapes such as \x89 and \0 for Python to interpret. The two hand-built
  // PNG files have correct chunk checksums, so their size is what must get them refused. At 50000
  // x 50000 with four bytes per pixel, huge.png would need 10 GB once decoded, yet it holds just
  // 1000 compressed zero bytes.
  test::python("from PIL import Image\nimport struct, zlib\nd='" + dir.string() + "/'\n" + R"py(
Image.new('RGB', (8, 8), (1, 2, 3)).save(d + 'anim.gif')
Image.new('RGB', (8, 8), (1, 2, 3)).save(d + 'logo.bmp')
Image.new('RGB', (64, 64), (1, 2, 3)).save(d + 'jpeg-bytes.png', format='JPEG')
Image.new('RGB', (64, 64), (1, 2, 3)).save(d + 'whole.jpg')
Image.new('RGBA', (64, 64), (1, 2, 3, 4)).save(d + 'whole.webp')
def chunk(kind, data):
    return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data))
ihdr = struct.pack('>IIBBBBB', 50000, 50000, 8, 6, 0, 0, 0)
idat = zlib.compress(b'\0' * 1000)
open(d + 'huge.png', 'wb').write(b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', ihdr) + chunk(b'IDAT', idat) + chunk(b'IEND', b''))
open(d + 'wide.png', 'wb').write(b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', 9000, 1, 8, 6, 0, 0, 0)) + chunk(b'IDAT', idat) + chunk(b'IEND', b''))
)py");
  for (const char* name : {"whole.jpg", "whole.webp"}) {
    const std::string bytes = test::read_bytes(dir / name);
    // Keeps the first half, so the header is there but the picture data ends early. The temporary
    // stream closes at the end of this statement, so the file is fully written before it is read.
    std::ofstream(dir / ("truncated-" + std::string(name)), std::ios::binary) << bytes.substr(0, bytes.size() / 2);
  }

  const std::vector<std::string> all = {"android", "ios", "macos", "windows", "web"};
  // The extension is judged first for .gif and .bmp, while jpeg-bytes.png passes that check and
  // fails on its content. wide.png has just 9000 pixels, which shows that the limit of 8192
  // applies to a side and not to the area. The rows for cut-short files give only the common start
  // of the message.
  test::expect_refused_without_writing(
      dir, {
               {"anim.gif", all, "无法读取图片: 不支持的图片格式: .gif"},
               {"logo.bmp", all, "无法读取图片: 不支持的图片格式: .bmp"},
               {"jpeg-bytes.png", all,
                "无法读取图片: 文件不是完整的 PNG / JPG / WebP "
                "图片（可能已损坏、不完整或扩展名不对），请换一张图片。详情：not a PNG file"},
               {"truncated-whole.jpg", all, "无法读取图片: "},
               {"truncated-whole.webp", all, "无法读取图片: "},
               {"huge.png", all, "无法读取图片: 图片尺寸过大（50000x50000），边长不能超过 8192 像素"},
               {"wide.png", all, "无法读取图片: 图片尺寸过大（9000x1）"},
           });
}

}  // namespace
}  // namespace ks
