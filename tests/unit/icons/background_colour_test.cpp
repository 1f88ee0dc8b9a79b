#include "icons/background_colour.h"

#include <gtest/gtest.h>

#include "icons/icon_sets.h"
#include "support/scratch_project.h"

namespace ks {
namespace {

TEST(BackgroundColour, RendersAndWritesEachText) {
  struct Case {
    std::string text;
    Rgb render;
    std::string resource;
  };
  const Rgb white{255, 255, 255};
  const Case cases[] = {
      {"#FFF", white, "#FFF"},
      {"fff", white, "#FFF"},
      {" #fff ", white, "#FFF"},
      {"#ffffff", white, "#FFFFFF"},
      {"\u3000#1a2b3c\u00a0", {0x1A, 0x2B, 0x3C}, "#1A2B3C"},
      {"##abc", {0xAA, 0xBB, 0xCC}, "#ABC"},
      {"f0a", {0xFF, 0x00, 0xAA}, "#F0A"},
      {"+ff8800", {0xFF, 0x88, 0x00}, "#FF8800"},
      {"ff", {0, 0, 255}, "#0000FF"},
      {"ff123456", {0x12, 0x34, 0x56}, "#123456"},
      // Not a colour: rendered white, and white is what the resource gets.
      {"", white, "#FFFFFF"},
      {"red", white, "#FFFFFF"},
      {"123456789", white, "#FFFFFF"},
      {"+ab", white, "#FFFFFF"},
      {"-1", white, "#FFFFFF"},
      {"0x12", white, "#FFFFFF"},
      {"12 34", white, "#FFFFFF"},
      {"#<&>\"", white, "#FFFFFF"},
      {"$1", white, "#FFFFFF"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parse_background_colour(c.text), c.render) << c.text;
    EXPECT_EQ(resource_colour_text(c.text), c.resource) << c.text;
  }
}

TEST(LauncherBackground, RewritesTheFirstMatchingValuesFileOnly) {
  test::ScratchProject project;
  const std::string element = "<color name=\"ic_launcher_background\">#000000</color>";
  project.write("res/values/a.xml", "<resources>\n  " + element + "\n  " + element + "\n</resources>\n")
      .write("res/values/b.xml", "<resources>" + element + "</resources>")
      .write("res/values/bad.xml", std::string("\xff\xfe") + element)
      .write("res/values/styles.xml", "<resources/>");
  ASSERT_TRUE(write_launcher_background(project.root(), project.root() / "res", "#abc").has_value());

  const std::string changed = "<color name=\"ic_launcher_background\">#ABC</color>";
  const std::string a = project.read("res/values/a.xml"), b = project.read("res/values/b.xml");
  const bool a_changed = a == "<resources>\n  " + changed + "\n  " + element + "\n</resources>\n";
  const bool b_changed = b == "<resources>" + changed + "</resources>";
  EXPECT_TRUE(a_changed != b_changed) << "exactly one file, and in it the first element only:\n" << a << "\n" << b;
  EXPECT_EQ(project.read("res/values/bad.xml"), std::string("\xff\xfe") + element) << "not UTF-8: skipped";
  EXPECT_FALSE(std::filesystem::exists(project.root() / "res/values/ic_launcher_background.xml"));
}

TEST(LauncherBackground, CreatesTheResourceWhenNoFileHoldsTheColour) {
  test::ScratchProject project;
  ASSERT_TRUE(write_launcher_background(project.root(), project.root() / "res", "ff8800").has_value());
  EXPECT_EQ(project.read("res/values/ic_launcher_background.xml"),
            "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<resources>\n"
            "    <color name=\"ic_launcher_background\">#FF8800</color>\n</resources>\n");
}

}  // namespace
}  // namespace ks
