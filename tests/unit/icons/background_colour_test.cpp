/*
 * Tests how a typed background colour becomes an image colour and an Android resource text, and
 * how that text reaches the project's values XML. The first test runs one table through the three
 * text functions. The other two let write_launcher_background work on a scratch project and read
 * the files back, once with the colour already present and once without it.
 */
#include "icons/background_colour.h"

#include <gtest/gtest.h>

#include "icons/icon_sets.h"
#include "support/scratch_project.h"

namespace ks {
namespace {

// The two readings of one typed colour: the images' colour (white for a
// text that does not read as a number) and the resource text, which the
// Android build takes only as 3, 4, 6 or 8 hexadecimal digits.
TEST(BackgroundColour, ReadsTheImageColourAndTheResourceText) {
  struct Case {
    std::string text;
    Rgb colour;
    std::string resource;
    bool android;
  };
  const Rgb white{255, 255, 255};
  // Three digits are doubled, so #abc gives AA BB CC. Longer texts are read as one number whose
  // low 24 bits count: #1e293 is 0x01E293, #80ff8800 loses its leading 80, and #8f80 gives 00 8F
  // 80 with no doubling.
  const Case cases[] = {
      {"#FFF", white, "#FFF", true},
      {"fff", white, "#FFF", true},
      {" #fff ", white, "#FFF", true},
      {"#ffffff", white, "#FFFFFF", true},
      {"\u3000#1a2b3c\u00a0", Rgb{0x1A, 0x2B, 0x3C}, "#1A2B3C", true},
      {"#abc", Rgb{0xAA, 0xBB, 0xCC}, "#ABC", true},
      {"##f0a", Rgb{0xFF, 0x00, 0xAA}, "#F0A", true},
      {"#80ff8800", Rgb{0xFF, 0x88, 0x00}, "#80FF8800", true},
      {"#8f80", Rgb{0x00, 0x8F, 0x80}, "#8F80", true},
      {"ff", Rgb{0, 0, 255}, "#FF", false},
      {"#1e293", Rgb{0x01, 0xE2, 0x93}, "#1E293", false},
      {"+ff8800", Rgb{0xFF, 0x88, 0x00}, "#+FF8800", false},
      {"red", white, "#RED", false},
      {"", white, "#", false},
      {"#", white, "#", false},
      {"123456789", white, "#123456789", false},
      {"#+ab", white, "#+AB", false},
      {"#12 34", white, "#12 34", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parse_background_colour(c.text), c.colour) << c.text;
    EXPECT_EQ(resource_colour_text(c.text), c.resource) << c.text;
    // The check takes the resource text, not the typed one: fff passes because it has become #FFF
    // by then.
    EXPECT_EQ(is_android_colour(c.resource), c.android) << c.text;
  }
}

TEST(LauncherBackground, RewritesTheFirstMatchingValuesFileOnly) {
  test::ScratchProject project;
  const std::string element = "<color name=\"ic_launcher_background\">#000000</color>";
  project.write("res/values/a.xml", "<resources>\n  " + element + "\n  " + element + "\n</resources>\n")
      .write("res/values/b.xml", "<resources>" + element + "</resources>")
      .write("res/values/bad.xml", std::string("\xff\xfe") + element)
      .write("res/values/styles.xml", "<resources/>");
  const auto written = write_launcher_background(project.root(), project.root() / "res", " #aabbcc");
  ASSERT_TRUE(written.has_value()) << written.error();

  const std::string changed = "<color name=\"ic_launcher_background\">#AABBCC</color>";
  // Either a.xml or b.xml may be the one rewritten, as the order of a directory listing is
  // unspecified, so the test accepts one or the other but not both.
  const std::string a = project.read("res/values/a.xml"), b = project.read("res/values/b.xml");
  const bool a_changed = a == "<resources>\n  " + changed + "\n  " + element + "\n</resources>\n";
  const bool b_changed = b == "<resources>" + changed + "</resources>";
  EXPECT_TRUE(a_changed != b_changed) << "exactly one file, and in it the first element only:\n" << a << "\n" << b;
  EXPECT_EQ(project.read("res/values/bad.xml"), std::string("\xff\xfe") + element) << "not UTF-8: skipped";
  EXPECT_FALSE(std::filesystem::exists(project.root() / "res/values/ic_launcher_background.xml"));
}

TEST(LauncherBackground, CreatesTheResourceWhenNoFileHoldsTheColour) {
  test::ScratchProject project;
  const auto written = write_launcher_background(project.root(), project.root() / "res", "#abc");
  ASSERT_TRUE(written.has_value()) << written.error();
  // The digits are upper-cased but stay three: doubling belongs to the image colour, not to the
  // resource text.
  EXPECT_EQ(project.read("res/values/ic_launcher_background.xml"),
            "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<resources>\n"
            "    <color name=\"ic_launcher_background\">#ABC</color>\n</resources>\n");
}

}  // namespace
}  // namespace ks
