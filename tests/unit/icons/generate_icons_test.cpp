/*
 * Runs the generate_icons command end to end and judges it by its reply and by the files it
 * leaves. A test usually fills a ScratchProject, writes a source picture into the fixture's
 * temporary home, sends both through generate, then reads reply lines or an error and inspects the
 * project on disk. Platforms are handled in the order Android, iOS, macOS, Windows, Web whatever
 * order the options name, and several tests rest on that: a failure in one platform leaves the
 * earlier sets written and the later ones untouched. Checks made before the first write are tested
 * apart, by comparing the whole project before and after.
 */
#include <gtest/gtest.h>

#include "icons/image_decode.h"
#include "support/file_links.h"
#include "unit/icons/generate_icons_support.h"
#include "support/scratch_project.h"
#include "util/error_text.h"
#include "util/image_data_url.h"
#include "util/line_ends.h"

namespace ks {
namespace {

namespace fs = std::filesystem;
using test::error_of;
using test::generate;
using test::GenerateIcons;
using test::options;
using test::ScratchProject;
using test::write_source;

// These prefixes end in a slash so that a file name can be appended directly; code that needs the
// folder itself has to cut the slash off, as the iOS row of the outside-links test does.
const std::string kRes = "android/app/src/main/res/";
const std::string kIosSet = "ios/Runner/Assets.xcassets/AppIcon.appiconset/";
const std::string kMacSet = "macos/Runner/Assets.xcassets/AppIcon.appiconset/";

// One line per platform in reply order. Tests also pick lines by index (1 is iOS, 4 is Web), so
// inserting or reordering an entry changes what they expect. The 19 in the iOS line is not a file
// count: the set holds 15 PNG files.
const std::vector<std::string> kAllLines = {
    "Android: 已生成 5 种密度图标 + 自适应图标(API 26+)", "iOS: 已生成 19 个图标（已去除透明通道）",
    "macOS: 已生成 16 ~ 1024 共 7 种尺寸", "Windows: 已生成 app_icon.ico（16 ~ 256 共 7 种尺寸）",
    "Web: 已生成 favicon 与 PWA 图标"};

// The adaptive icon description, background and foreground only.
const std::string kAdaptiveIcon =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
    "<adaptive-icon xmlns:android=\"http://schemas.android.com/apk/res/android\">\n"
    "    <background android:drawable=\"@color/ic_launcher_background\"/>\n"
    "    <foreground android:drawable=\"@mipmap/ic_launcher_foreground\"/>\n"
    "</adaptive-icon>\n";

// A warning line begins with the warning sign U+26A0 U+FE0F and a blank.
const std::string kWarning = "\u26A0\uFE0F ";

// The reply's lines.
std::vector<std::string> lines_of(const Answer& answer) {
  EXPECT_TRUE(answer.ok) << answer.json;
  // A failed answer holds a JSON string instead of an array, so converting it to a vector would
  // throw; the empty list lets the caller's comparison fail normally.
  if (!answer.ok) return {};
  return Json::parse(answer.json).get<std::vector<std::string>>();
}

// The PNG's IHDR: width, height and colour type (2 RGB, 6 RGBA).
struct PngHeader {
  std::uint32_t width, height;
  int colour_type;
};

// Reads the fixed start of a PNG without decoding it: 8 signature bytes, 4 of chunk length and 4
// of chunk type put the width at 16, the height at 20 and the colour type at 25, hence the minimum
// of 26 bytes. The colour type has to come from here, because a decoded RgbaImage has an alpha
// value whether or not the file stored one.
PngHeader png_header(const fs::path& file) {
  const std::string bytes = test::read_bytes(file);
  EXPECT_GE(bytes.size(), 26u) << file;
  // EXPECT_GE does not leave the function, so this return prevents reads past the end of a short
  // file; the caller then sees a header of zeros.
  if (bytes.size() < 26) return {};
  // PNG numbers are big-endian. Each char goes through uint8_t first, because a signed char of
  // 0x80 or more would otherwise be sign-extended and spoil the higher bytes. The bytes 00 00 04
  // 00 give 1024.
  const auto be32 = [&](std::size_t at) {
    return (std::uint32_t(std::uint8_t(bytes[at])) << 24) | (std::uint32_t(std::uint8_t(bytes[at + 1])) << 16) |
           (std::uint32_t(std::uint8_t(bytes[at + 2])) << 8) | std::uint32_t(std::uint8_t(bytes[at + 3]));
  };
  return {be32(16), be32(20), std::uint8_t(bytes[25])};
}

bool fully_opaque(const fs::path& file) {
  // A file that cannot be decoded makes value() throw, which fails the test instead of counting as
  // not opaque.
  const RgbaImage image = decode_image_file(file).value();
  return std::all_of(image.pixels.begin(), image.pixels.end(), [](Rgba p) { return p.a == 255; });
}

TEST_F(GenerateIcons, WritesEveryPlatformsSetIntoMissingFolders) {
  // The planted files each steer one branch: a round icon in hdpi alone, a colour that already has
  // a place in colors.xml, and three strangers in the iOS set to show which of them the clean-up
  // takes.
  ScratchProject project("kotlin_app");
  project.write(kRes + "mipmap-hdpi/ic_launcher_round.png", "old")
      .write(kRes + "values/colors.xml",
             "<resources>\n  <color name=\"ic_launcher_background\">#FFFFFF</color>\n</resources>\n")
      .write(kIosSet + "Extra.png", "x")
      .write(kIosSet + "Old.PNG", "x")
      .write(kIosSet + "notes.txt", "x");
  // The platforms are given in reverse and the colour has blanks and mixed case, so the checks
  // below also cover the fixed reply order and the normalising of the colour.
  const Answer answer = generate(
      project, options(write_source(home.path()), {"web", "windows", "macos", "ios", "android"}, true, " #1A2b3c "));
  EXPECT_EQ(lines_of(answer), kAllLines);

  // The sizes are 48 and 108 units times the density's scale: hdpi is 1.5, giving 72 and 162, and
  // xxxhdpi is 4, giving 192 and 432.
  const struct {
    std::string density;
    std::uint32_t launcher, foreground;
  } densities[] = {
      {"mdpi", 48, 108}, {"hdpi", 72, 162}, {"xhdpi", 96, 216}, {"xxhdpi", 144, 324}, {"xxxhdpi", 192, 432}};
  for (const auto& d : densities) {
    const fs::path folder = project.root() / (kRes + "mipmap-" + d.density);
    EXPECT_EQ(png_header(folder / "ic_launcher.png").width, d.launcher);
    EXPECT_EQ(png_header(folder / "ic_launcher_foreground.png").width, d.foreground);
    EXPECT_EQ(fs::exists(folder / "ic_launcher_round.png"), d.density == "hdpi") << "only an existing round icon";
  }
  const RgbaImage round = decode_image_file(project.root() / (kRes + "mipmap-hdpi/ic_launcher_round.png")).value();
  EXPECT_EQ(round.width, 72u);
  // The last pixel of the 72 px square lies outside the inscribed circle, so a transparent corner
  // shows that the planted text was replaced by a picture cut round.
  EXPECT_EQ(round.at(71, 71).a, 0);
  EXPECT_EQ(project.read(kRes + "values/colors.xml"),
            "<resources>\n  <color name=\"ic_launcher_background\">#1A2B3C</color>\n</resources>\n");
  // The colour was updated where it already stood; a second file defining the same resource name
  // would be a duplicate, which the Android build rejects.
  EXPECT_FALSE(fs::exists(project.root() / (kRes + "values/ic_launcher_background.xml")));
  EXPECT_EQ(project.read(kRes + "mipmap-anydpi-v26/ic_launcher.xml"), kAdaptiveIcon);
  // The round description is not created here since the project had none;
  // AdaptiveOffRemovesTheXmlButKeepsForegroundsAndColour plants one and sees it rewritten.
  EXPECT_FALSE(fs::exists(project.root() / (kRes + "mipmap-anydpi-v26/ic_launcher_round.xml")));

  // iOS: 15 files, no alpha channel, opaque; the old PNG of the set is gone, other files stay.
  std::set<std::string> ios_files;
  for (const auto& entry : fs::directory_iterator(project.root() / kIosSet))
    ios_files.insert(entry.path().filename().string());
  // Fifteen icons plus Old.PNG, notes.txt and Contents.json. Extra.png is deleted while Old.PNG
  // stays, so the extension is matched by case.
  EXPECT_EQ(ios_files.size(), 15u + 3u);
  EXPECT_TRUE(ios_files.contains("Old.PNG") && ios_files.contains("notes.txt") && ios_files.contains("Contents.json"));
  EXPECT_FALSE(ios_files.contains("Extra.png"));
  // The file side is the point size times the scale, so 83.5 at @2x is 167.
  for (const auto& [file, side] : std::map<std::string, std::uint32_t>{
           {"Icon-App-20x20@1x.png", 20}, {"Icon-App-83.5x83.5@2x.png", 167}, {"Icon-App-1024x1024@1x.png", 1024}}) {
    const PngHeader header = png_header(project.root() / (kIosSet + file));
    EXPECT_EQ(header.width, side) << file;
    EXPECT_EQ(header.colour_type, 2) << file << " is RGB";
  }
  for (const auto& file : ios_files) {
    // The lower-case match also keeps Old.PNG out, whose single byte could not be decoded.
    if (file.ends_with(".png")) {
      EXPECT_TRUE(fully_opaque(project.root() / (kIosSet + file))) << file;
    }
  }
  // write_source clears the left tenth of the picture, 102 columns at 1024 px, so pixel (0, 0) was
  // transparent in the source and shows the background here.
  const Rgba corner = decode_image_file(project.root() / (kIosSet + "Icon-App-1024x1024@1x.png")).value().at(0, 0);
  EXPECT_EQ(corner, (Rgba{0x1A, 0x2B, 0x3C, 255})) << "transparent parts take the background";

  for (const std::uint32_t px : {16u, 32u, 64u, 128u, 256u, 512u, 1024u}) {
    const PngHeader header = png_header(project.root() / (kMacSet + "app_icon_" + std::to_string(px) + ".png"));
    EXPECT_EQ(header.width, px);
    // Colour type 6 means that the macOS icons keep their alpha channel, unlike the iOS ones.
    EXPECT_EQ(header.colour_type, 6);
  }

  EXPECT_EQ(png_header(project.root() / "web/favicon.png").width, 32u);
  for (const std::uint32_t size : {192u, 512u}) {
    const fs::path maskable = project.root() / ("web/icons/Icon-maskable-" + std::to_string(size) + ".png");
    EXPECT_EQ(png_header(maskable).width, size);
    EXPECT_TRUE(fully_opaque(maskable)) << maskable;
    // The same source gives both kinds: the maskable icon is filled to its edges, while the plain
    // one must still have some transparency.
    EXPECT_FALSE(fully_opaque(project.root() / ("web/icons/Icon-" + std::to_string(size) + ".png")));
  }
}

TEST_F(GenerateIcons, ContentsJsonListsEveryEntryInTheCatalogueLayout) {
  ScratchProject project("kotlin_app");
  ASSERT_TRUE(generate(project, options(write_source(home.path()), {"ios", "macos"})).ok);
  const fs::path golden = test::fixtures_dir() / "icons";
  // The comparison is byte for byte, so indentation, key order and line ends count as well as the
  // entries. A wanted change of layout needs new golden files.
  EXPECT_EQ(project.read(kIosSet + "Contents.json"), test::read_bytes(golden / "ios-Contents.json"));
  EXPECT_EQ(project.read(kMacSet + "Contents.json"), test::read_bytes(golden / "macos-Contents.json"));
}

TEST_F(GenerateIcons, RepliesPerChosenPlatformInFixedOrder) {
  struct Case {
    std::uint32_t width, height;
    std::vector<std::string> platforms;
    std::vector<std::string> expected;
  };
  const std::string android = "Android: 已生成 mdpi ~ xxxhdpi 共 5 种尺寸";
  // The size warning comes first in the reply. It appears at 1000x1000 but not at 1024x600, so one
  // side of 1024 is enough to avoid it. Unknown names such as linux, a repeated android and the
  // wrongly cased Android add neither a line nor an error.
  const Case cases[] = {
      {512, 512, {"android"}, {"⚠️ 原图仅 512x512，建议使用 1024x1024 以上的图片", android}},
      {1000, 1000, {"android"}, {kWarning + "原图仅 1000x1000，建议使用 1024x1024 以上的图片", android}},
      {1024, 600, {"android"}, {android}},
      {1024, 1024, {"linux", "android", "android", "Android"}, {android}},
      {1024, 1024, {"web", "ios"}, {kAllLines[1], kAllLines[4]}},
  };
  for (const Case& c : cases) {
    ScratchProject project("kotlin_app");
    // Adaptive icons are off for each row, which is why the Android line is the one that lists the
    // sizes.
    const Answer answer = generate(project, options(write_source(home.path(), c.width, c.height), c.platforms, false));
    EXPECT_EQ(lines_of(answer), c.expected) << c.width << "x" << c.height;
  }
}

// Failures that come before any file is written leave the project as it was.
TEST_F(GenerateIcons, RefusesBadSourcesAndMissingPlatformsWithoutWriting) {
  const fs::path dir = home.path();
  const fs::path good = write_source(dir, 512, 512);
  const std::string png = test::read_bytes(good);
  std::ofstream(dir / "truncated.png", std::ios::binary) << png.substr(0, png.size() / 2);
  // Bytes 60 to 459 are overwritten and the rest follows unchanged, so the file keeps its length
  // and its header and only the content is broken. The source has to be at least 460 bytes long,
  // or substr(460) throws.
  std::ofstream(dir / "damaged.png", std::ios::binary) << png.substr(0, 60) << std::string(400, 'x') << png.substr(460);
  std::ofstream(dir / "empty.png", std::ios::binary);

  // Code 2 is a missing file on both systems; the text is the system's own.
  const std::string missing = os_error_text(std::error_code(2, std::system_category()));
  const std::vector<std::string> all = {"android", "ios", "macos", "windows", "web"};
  // The last two rows use the good picture, so it is the choice of platforms that refuses them: an
  // empty list, and names for which the helper's partial_app has no folder. Each row gets a new
  // project, so that one row's files cannot hide another's.
  test::expect_refused_without_writing(
      dir, {
               {"truncated.png", all, "无法读取图片: "},
               {"damaged.png", all, "无法读取图片: "},
               {"empty.png", all,
                "无法读取图片: 文件不是完整的 PNG / JPG / WebP "
                "图片（可能已损坏、不完整或扩展名不对），请换一张图片。详情：not a PNG file"},
               {"missing.png", all, "无法读取图片: " + missing},
               {"logo.png", {}, "项目中没有所选平台的目录"},
               {"logo.png", {"linux", "macos"}, "项目中没有所选平台的目录"},
           });
}

TEST_F(GenerateIcons, AdaptiveOffRemovesTheXmlButKeepsForegroundsAndColour) {
  ScratchProject project("kotlin_app");
  const fs::path source = write_source(home.path());
  // An existing round description makes the first run rewrite it next to ic_launcher.xml, which
  // gives the second run two files to remove.
  project.write(kRes + "mipmap-anydpi-v26/ic_launcher_round.xml", "old");
  EXPECT_EQ(lines_of(generate(project, options(source, {"android"}, true, "#F0A"))),
            std::vector<std::string>{"Android: 已生成 5 种密度图标 + 自适应图标(API 26+)"});
  EXPECT_EQ(project.read(kRes + "mipmap-anydpi-v26/ic_launcher_round.xml"), kAdaptiveIcon);
  EXPECT_EQ(project.read(kRes + "values/ic_launcher_background.xml"),
            "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<resources>\n"
            "    <color name=\"ic_launcher_background\">#F0A</color>\n</resources>\n");

  // The same project is used again on purpose: this run must undo the XML of the run above.
  // Without the descriptions the launcher falls back to the density icons, and the foregrounds and
  // the colour may stay as unused resources.
  EXPECT_EQ(lines_of(generate(project, options(source, {"android"}, false))),
            std::vector<std::string>{"Android: 已生成 mdpi ~ xxxhdpi 共 5 种尺寸"});
  EXPECT_FALSE(fs::exists(project.root() / (kRes + "mipmap-anydpi-v26/ic_launcher.xml")));
  EXPECT_FALSE(fs::exists(project.root() / (kRes + "mipmap-anydpi-v26/ic_launcher_round.xml")));
  EXPECT_TRUE(fs::exists(project.root() / (kRes + "mipmap-mdpi/ic_launcher_foreground.png")));
  EXPECT_TRUE(fs::exists(project.root() / (kRes + "values/ic_launcher_background.xml")));
}

// The background colour is taken as typed; only a colour the Android colour
// resource would hold in a form the Android build rejects is refused, and
// only when that resource is to be written: before any file is.
TEST_F(GenerateIcons, RefusesOnlyABackgroundTheAndroidBuildWouldReject) {
  const fs::path source = write_source(home.path());
  const std::string refused =
      "背景色格式不正确：只能填写 3、4、6 或 8 位十六进制颜色（例如 #FFFFFF），没有写入任何文件";
  const std::string colour_file = kRes + "values/ic_launcher_background.xml";
  // The rows pair a colour with the conditions for refusing it. #1e293 has five digits, and the
  // empty text would become a bare #. The same red passes once adaptive is off, with white as the
  // image colour, and +ff8800 passes when Android is not chosen, giving FF 88 00.
  const struct {
    std::string colour;
    std::vector<std::string> platforms;
    bool adaptive;
    bool refused;
    std::string resource;  // the colour resource written, if one is
    Rgba ios_corner;       // the transparent corner of the iOS icon, if one is made
  } cases[] = {
      {"fff", {"android", "ios"}, true, false, "#FFF", {255, 255, 255, 255}},
      {" #1A2b3c ", {"android", "ios"}, true, false, "#1A2B3C", {0x1A, 0x2B, 0x3C, 255}},
      {"#80ff8800", {"android", "ios"}, true, false, "#80FF8800", {0xFF, 0x88, 0x00, 255}},
      {"#1e293", {"android", "ios"}, true, true, "", {}},
      {"red", {"ios", "android"}, true, true, "", {}},
      {"+ff8800", {"android"}, true, true, "", {}},
      {"", {"android", "web"}, true, true, "", {}},
      {"red", {"android", "ios"}, false, false, "", {255, 255, 255, 255}},
      {"+ff8800", {"ios"}, true, false, "", {0xFF, 0x88, 0x00, 255}},
  };
  for (const auto& c : cases) {
    ScratchProject project("kotlin_app");
    const auto before = project.files();
    const Answer answer = generate(project, options(source, c.platforms, c.adaptive, c.colour));
    if (c.refused) {
      EXPECT_EQ(error_of(answer), refused) << c.colour;
      // One refused row lists ios before android, so the equal file maps also show that the colour
      // is checked ahead of all platforms and not when Android's turn comes.
      EXPECT_EQ(project.files(), before) << c.colour;
      continue;
    }
    ASSERT_TRUE(answer.ok) << c.colour << ": " << answer.json;
    if (!c.resource.empty()) {
      EXPECT_EQ(project.read(colour_file),
                "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<resources>\n"
                "    <color name=\"ic_launcher_background\">" +
                    c.resource + "</color>\n</resources>\n")
          << c.colour;
    }
    // Each accepted row must include ios, because this picture is decoded without a check that it
    // exists.
    const RgbaImage ios = decode_image_file(project.root() / (kIosSet + "Icon-App-1024x1024@1x.png")).value();
    EXPECT_EQ(ios.at(0, 0), c.ios_corner) << c.colour << ": the transparent corner";
  }
}

// A project's own adaptive icon is replaced by the description above: its
// themed icon layer goes, and the pictures that layer named stay as they
// were, for the app may use them elsewhere.
TEST_F(GenerateIcons, ReplacesAThemedAdaptiveIconAndKeepsItsPictures) {
  ScratchProject project("kotlin_app");
  const std::string xml = kRes + "mipmap-anydpi-v26/ic_launcher.xml";
  const std::string vector_drawable =
      "<vector xmlns:android=\"http://schemas.android.com/apk/res/android\" android:width=\"108dp\"/>\n";
  project.write(xml, test::read_bytes(test::fixtures_dir() / "icons/themed-ic_launcher.xml"))
      .write(kRes + "mipmap-hdpi/ic_launcher_monochrome.png", "old")
      .write(kRes + "mipmap-hdpi/ic_launcher_monochrome.webp", "old")
      .write(kRes + "drawable/ic_launcher_monochrome.xml", vector_drawable);
  // The snapshot is taken after the planted files are written, so it holds their old content for
  // the comparison below.
  const auto before = project.files();
  EXPECT_EQ(lines_of(generate(project, options(write_source(home.path()), {"android"}, true))),
            std::vector<std::string>{"Android: 已生成 5 种密度图标 + 自适应图标(API 26+)"});
  EXPECT_EQ(project.read(xml), kAdaptiveIcon);
  for (const std::string& file :
       {kRes + "mipmap-hdpi/ic_launcher_monochrome.png", kRes + "mipmap-hdpi/ic_launcher_monochrome.webp",
        kRes + "drawable/ic_launcher_monochrome.xml"}) {
    EXPECT_EQ(project.files().at(file), before.at(file)) << file;
  }
  // A density that had no monochrome picture does not gain one: the run neither updates nor
  // extends that layer.
  EXPECT_FALSE(fs::exists(project.root() / (kRes + "mipmap-xxxhdpi/ic_launcher_monochrome.png")));
}

// The asset catalogues' PNG files that the new set does not write again are
// deleted, and the line names them; those written again are not named.
TEST_F(GenerateIcons, ReplacesEveryOldIconOfTheCatalogues) {
  ScratchProject project("kotlin_app");
  for (const std::string name :
       {"Icon-App-20x20@1x.png", "Icon-App-50x50@1x.png", "Icon-App-50x50@2x.png", "Icon-App-57x57@1x.png",
        "Icon-App-57x57@2x.png", "Icon-App-72x72@1x.png", "Icon-App-72x72@2x.png"}) {
    project.write(kIosSet + name, "old");
  }
  project.write(kMacSet + "app_icon_16.png", "old").write(kMacSet + "old_icon.png", "old");
  EXPECT_EQ(
      lines_of(generate(project, options(write_source(home.path()), {"ios", "macos"}))),
      (std::vector<std::string>{"iOS: 已生成 19 个图标（已去除透明通道）", "macOS: 已生成 16 ~ 1024 共 7 种尺寸"}));
  EXPECT_FALSE(fs::exists(project.root() / (kIosSet + "Icon-App-57x57@1x.png")));
  EXPECT_FALSE(fs::exists(project.root() / (kMacSet + "old_icon.png")));
  // The planted text old is shorter than a PNG header, so a width of 20 proves that the file was
  // really rewritten.
  EXPECT_EQ(png_header(project.root() / (kIosSet + "Icon-App-20x20@1x.png")).width, 20u);
}

// An adaptive icon description that will not go fails nothing: the icons are
// written, and a warning line after the platform's names what is left
// (Android 8 and later still show it). A platform that ends in warnings is
// still handled: its own line never begins with the warning sign, so the
// reply is not warnings alone, even with the size warning.
TEST_F(GenerateIcons, AnAdaptiveDescriptionThatWillNotGoIsNamedNotFatal) {
  const std::string android = "Android: 已生成 mdpi ~ xxxhdpi 共 5 种尺寸";
  const std::string left = kWarning + "未能删除自适应图标 " + kRes +
                           "mipmap-anydpi-v26/ic_launcher.xml：Android 8 及以上仍会显示旧图标，请手动删除";
  // The expected order is the size warning, then the platform's own line, then that platform's
  // warning, then the next platform. In the first row the run goes on to Web after the failed
  // removal.
  const struct {
    std::uint32_t side;
    std::vector<std::string> platforms;
    std::vector<std::string> expected;
  } cases[] = {
      {1024, {"android", "web"}, {android, left, "Web: 已生成 favicon 与 PWA 图标"}},
      {512, {"android"}, {kWarning + "原图仅 512x512，建议使用 1024x1024 以上的图片", android, left}},
  };
  for (const auto& c : cases) {
    ScratchProject project("kotlin_app");
    // Writing held.txt below ic_launcher.xml turns that name into a folder that is not empty,
    // which a plain file removal refuses. The round description is an ordinary file and goes, so
    // the warning names just the one path.
    project.write(kRes + "mipmap-anydpi-v26/ic_launcher.xml/held.txt", "a folder in the file's place")
        .write(kRes + "mipmap-anydpi-v26/ic_launcher_round.xml", "old");
    EXPECT_EQ(lines_of(generate(project, options(write_source(home.path(), c.side, c.side), c.platforms, false))),
              c.expected)
        << c.side;
    EXPECT_EQ(png_header(project.root() / (kRes + "mipmap-xxxhdpi/ic_launcher.png")).width, 192u);
    EXPECT_EQ(fs::exists(project.root() / "web/favicon.png"),
              std::ranges::find(c.platforms, "web") != c.platforms.end());
  }
}

TEST_F(GenerateIcons, ASecondRunLeavesTheSameFiles) {
  ScratchProject project("groovy_app");
  // The source is neither square nor large, so scaling and placing it must also give the same
  // bytes twice. The second run finds the first run's files in place, which covers rewriting the
  // colour resource and clearing the catalogues as well.
  const fs::path source = write_source(home.path(), 700, 900);
  ASSERT_TRUE(generate(project, options(source, {"android", "ios", "macos", "windows", "web"})).ok);
  const auto first = project.files();
  ASSERT_TRUE(generate(project, options(source, {"android", "ios", "macos", "windows", "web"})).ok);
  EXPECT_EQ(project.files(), first);
}

TEST_F(GenerateIcons, StopsAtTheFirstWriteFailureKeepingEarlierFiles) {
  ScratchProject project("kotlin_app");
  // A plain file stands where the Windows folder should be, so creating the folder fails. Android
  // comes before Windows and keeps its icons, as nothing is rolled back; Web comes after and is
  // not started.
  project.write("windows/runner/resources", "a file where the folder belongs");
  const std::string message =
      error_of(generate(project, options(write_source(home.path()), {"android", "windows", "web"})));
  EXPECT_TRUE(message.starts_with("创建目录失败: ")) << message;
  EXPECT_TRUE(fs::exists(project.root() / (kRes + "mipmap-mdpi/ic_launcher.png")));
  EXPECT_FALSE(fs::exists(project.root() / "web/favicon.png"));

  ScratchProject blocked("kotlin_app");
  blocked.write("web/icons", "a file where the folder belongs");
  const std::string png_message = error_of(generate(blocked, options(write_source(home.path()), {"web"})));
  EXPECT_TRUE(png_message.starts_with("创建目录失败: ")) << png_message;
  EXPECT_EQ(png_message.find("web/icons"), std::string::npos) << "this message names no path";

  // Within a set: the icons before the one that cannot be written are, none after it, nor Contents.json.
  ScratchProject within("kotlin_app");
  // A folder under the icon's own name makes just this one file unwritable, while the set's folder
  // stays usable. The failure therefore falls in the middle of the iOS set.
  fs::create_directories(within.root() / (kIosSet + "Icon-App-29x29@1x.png"));
  const std::string ios_message =
      error_of(generate(within, options(write_source(home.path()), {"android", "ios", "web"})));
  EXPECT_TRUE(ios_message.starts_with("保存失败 ")) << ios_message;
  EXPECT_NE(ios_message.find("Icon-App-29x29@1x.png"), std::string::npos) << ios_message;
  for (const std::string& written : {kRes + "mipmap-xxxhdpi/ic_launcher_foreground.png",
                                     kIosSet + "Icon-App-20x20@2x.png", kIosSet + "Icon-App-20x20@3x.png"}) {
    EXPECT_TRUE(fs::exists(within.root() / written)) << written;
  }
  // Contents.json is written after the icons, so a set that breaks off does not get a new list
  // naming files that were not made.
  for (const std::string& skipped : {kIosSet + "Icon-App-29x29@2x.png", kIosSet + "Icon-App-1024x1024@1x.png",
                                     kIosSet + "Contents.json", std::string("web/favicon.png")}) {
    EXPECT_FALSE(fs::exists(within.root() / skipped)) << skipped;
  }
}

// Icon files that are links or read-only are replaced as write_file does it:
// a link's target gets the new icon, a read-only file is replaced whole.
TEST_F(GenerateIcons, LinkedIconsAreWrittenThrough) {
  // Some systems do not let a process create links without special rights; the test is then
  // skipped with the reason instead of failing.
  if (const auto& why = test::links_unavailable()) GTEST_SKIP() << *why;
  ScratchProject project("kotlin_app");
  project.write("shared/favicon.png", "old");
  test::make_link(project.root() / "shared/favicon.png", project.root() / "web/favicon.png");
  ASSERT_TRUE(generate(project, options(write_source(home.path()), {"web"})).ok);
  // Both halves matter: web/favicon.png must still be a link, and the new picture must be in the
  // file it points to. Replacing the link by a regular file would fail the first check.
  EXPECT_TRUE(test::links_to(project.root() / "web/favicon.png", project.root() / "shared/favicon.png"));
  EXPECT_EQ(png_header(project.root() / "shared/favicon.png").width, 32u);
}

TEST_F(GenerateIcons, ReadOnlyIconsAreRefusedLikeEveryFile) {
  ScratchProject project("kotlin_app");
  project.write("web/icons/Icon-192.png", "old");
  // Replacing the permissions with the three read bits takes write access from everybody, the
  // owner included. The run must then fail with a reply that names the file, and the old content
  // must survive.
  fs::permissions(project.root() / "web/icons/Icon-192.png",
                  fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  const Answer refused = generate(project, options(write_source(home.path()), {"web"}));
  EXPECT_FALSE(refused.ok);
  EXPECT_NE(refused.json.find("Icon-192.png"), std::string::npos) << refused.json;
  EXPECT_EQ(project.read("web/icons/Icon-192.png"), "old");
}

// A cloned project may carry links. Icons are never written, and old ones
// never removed, through a link that leads out of the project (the file's own
// or a folder's on the way): the command stops with its write message and the
// outside keeps every byte.
TEST_F(GenerateIcons, LinksLeadingOutOfTheProjectAreRefused) {
  if (const auto& why = test::links_unavailable()) GTEST_SKIP() << *why;
  struct Case {
    std::vector<std::string> platforms;
    bool adaptive;
    std::string planted;    // written, then moved outside with a link left in its place
    std::string moved_out;  // the planted file or a folder of it
    std::string message;    // after the project path; empty: the command succeeds
  };
  const std::string outside = ": 路径指向项目文件夹之外";
  // Each row moves a file or one of its folders outside and leaves a link. The {} stands for the
  // project path, which is known only once the row's project exists; the Windows message contains
  // no path. The row with adaptive off has an empty message: the description behind the link is
  // not deleted, yet the command succeeds.
  const std::vector<Case> cases{
      {{"android"},
       true,
       kRes + "mipmap-mdpi/ic_launcher.png",
       kRes + "mipmap-mdpi/ic_launcher.png",
       "保存失败 {}/" + kRes + "mipmap-mdpi/ic_launcher.png" + outside},
      {{"android"},
       true,
       kRes + "values/colors.xml",
       kRes + "values",
       "写入失败 {}/" + kRes + "values/colors.xml" + outside},
      {{"android"}, false, kRes + "mipmap-anydpi-v26/ic_launcher.xml", kRes + "mipmap-anydpi-v26", ""},
      {{"web"}, true, "web/icons/Icon-192.png", "web/icons", "保存失败 {}/web/icons/Icon-192.png" + outside},
      {{"ios"},
       true,
       kIosSet + "Icon-App-20x20@2x.png",
       kIosSet.substr(0, kIosSet.size() - 1),
       "保存失败 {}/" + kIosSet + "Icon-App-20x20@3x.png" + outside},
      {{"windows"},
       true,
       "windows/runner/resources/app_icon.ico",
       "windows/runner/resources/app_icon.ico",
       "写入 ico 失败: 路径指向项目文件夹之外"},
  };
  const fs::path source = write_source(home.path(), 64, 64);
  for (const Case& c : cases) {
    ScratchProject project("kotlin_app");
    // The content matters for the values row, where colors.xml must hold the launcher colour to be
    // chosen for rewriting. For the other rows it is just bytes that must not change.
    project.write(c.planted, "<color name=\"ic_launcher_background\">#000000</color>");
    project.move_outside(c.moved_out);
    // Taken after the move, so the snapshot contains the planted file and would show a change, a
    // deletion or an added icon.
    const auto outside_before = test::tree_files(project.outside());
    const Answer answer = generate(project, options(source, c.platforms, c.adaptive));
    if (c.message.empty()) {
      EXPECT_TRUE(answer.ok) << c.moved_out << ": " << answer.json;
    } else {
      std::string expected = c.message;
      if (const auto at = expected.find("{}"); at != std::string::npos) expected.replace(at, 2, project.path());
      // Both sides are brought to forward slashes, because the project path and the reply may use
      // backslashes on Windows.
      EXPECT_EQ(test::with_forward_slashes(error_of(answer)), test::with_forward_slashes(expected)) << c.moved_out;
    }
    EXPECT_EQ(test::tree_files(project.outside()), outside_before) << c.moved_out;
  }
}

TEST_F(GenerateIcons, TheProjectShowsTheNewIcon) {
  ScratchProject project("kotlin_app");
  ASSERT_TRUE(generate(project, options(write_source(home.path()), {"android", "ios", "web"})).ok);
  const Answer loaded = test::invoke_command("load_project", {{"path", project.path()}});
  ASSERT_TRUE(loaded.ok) << loaded.json;
  // Android and Web icons exist as well, so this also fixes which one is shown: the 1024 px iOS
  // picture, compared as a complete data URL and therefore by content.
  EXPECT_EQ(Json::parse(loaded.json)["icon"], image_data_url(project.root() / (kIosSet + "Icon-App-1024x1024@1x.png")));
}

TEST_F(GenerateIcons, OptionsAreReadStrictly) {
  ScratchProject project("kotlin_app");
  Json missing = options(write_source(home.path()), {"android"});
  missing.erase("macRounded");
  EXPECT_NE(error_of(generate(project, missing)).find("macRounded"), std::string::npos);
  Json extra = options(write_source(home.path()), {"android"});
  extra["foo"] = 1;
  EXPECT_TRUE(generate(project, extra).ok);
  // The options may also come as an array, read by position in the order source, platforms,
  // background, androidAdaptive, macRounded. The logo.png it names was written by the write_source
  // calls above.
  const Json array = Json::array({(home.path() / "logo.png").string(), Json::array({"android"}), "#fff", false, true});
  EXPECT_TRUE(generate(project, array).ok);
  Json short_array = array;
  // Index 4 is macRounded. Leaving out the last element is an error in the array form too, so it
  // gets no default value.
  short_array.erase(4);
  EXPECT_NE(error_of(generate(project, short_array)).find("struct IconOptions with 5 elements"), std::string::npos);
  Json null_colour = options(write_source(home.path()), {"android"});
  // A null is reported as a wrong type; it counts neither as a missing key nor as an empty colour.
  null_colour["background"] = nullptr;
  EXPECT_NE(error_of(generate(project, null_colour)).find("invalid type: null, expected a string"), std::string::npos);
}

}  // namespace
}  // namespace ks
