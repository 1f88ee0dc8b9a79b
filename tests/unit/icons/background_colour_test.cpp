#include "icons/background_colour.h"

#include <gtest/gtest.h>

#include "icons/icon_sets.h"
#include "support/scratch_project.h"

namespace ks {
namespace {

// Only "#RGB" and "#RRGGBB" are colours: a digit short or too many, or no
// "#", is refused rather than read as another colour.
TEST(BackgroundColour, ReadsOnlyThreeOrSixHexDigitsAfterTheHash) {
  struct Case {
    std::string text;
    std::optional<Rgb> colour;
  };
  const Rgb white{255, 255, 255};
  const Case cases[] = {
      {"#FFF", white},
      {" #fff ", white},
      {"#ffffff", white},
      {"\u3000#1a2b3c\u00a0", Rgb{0x1A, 0x2B, 0x3C}},
      {"#f0a", Rgb{0xFF, 0x00, 0xAA}},
      {"#1e293", std::nullopt},
      {"#1e29", std::nullopt},
      {"#1e29300", std::nullopt},
      {"#ff123456", std::nullopt},
      {"fff", std::nullopt},
      {"ff8800", std::nullopt},
      {"##abc", std::nullopt},
      {"#+ab", std::nullopt},
      {"#12 34", std::nullopt},
      {"#ggg", std::nullopt},
      {"red", std::nullopt},
      {"#", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(read_background_colour(c.text), c.colour) << c.text;
  EXPECT_EQ(resource_colour_text(Rgb{0x01, 0xE2, 0x93}), "#01E293");
}

TEST(LauncherBackground, RewritesTheFirstMatchingValuesFileOnly) {
  test::ScratchProject project;
  const std::string element = "<color name=\"ic_launcher_background\">#000000</color>";
  project.write("res/values/a.xml", "<resources>\n  " + element + "\n  " + element + "\n</resources>\n")
      .write("res/values/b.xml", "<resources>" + element + "</resources>")
      .write("res/values/bad.xml", std::string("\xff\xfe") + element)
      .write("res/values/styles.xml", "<resources/>");
  const auto written = write_launcher_background(project.root(), project.root() / "res", Rgb{0xAA, 0xBB, 0xCC});
  ASSERT_TRUE(written.has_value() && written->has_value());

  const std::string changed = "<color name=\"ic_launcher_background\">#AABBCC</color>";
  const std::string a = project.read("res/values/a.xml"), b = project.read("res/values/b.xml");
  const bool a_changed = a == "<resources>\n  " + changed + "\n  " + element + "\n</resources>\n";
  const bool b_changed = b == "<resources>" + changed + "</resources>";
  EXPECT_TRUE(a_changed != b_changed) << "exactly one file, and in it the first element only:\n" << a << "\n" << b;
  EXPECT_EQ((*written)->path, project.root() / (a_changed ? "res/values/a.xml" : "res/values/b.xml"));
  EXPECT_FALSE((*written)->created);
  EXPECT_EQ(project.read("res/values/bad.xml"), std::string("\xff\xfe") + element) << "not UTF-8: skipped";
  EXPECT_FALSE(std::filesystem::exists(project.root() / "res/values/ic_launcher_background.xml"));
}

TEST(LauncherBackground, CreatesTheResourceWhenNoFileHoldsTheColour) {
  test::ScratchProject project;
  const auto written = write_launcher_background(project.root(), project.root() / "res", Rgb{0xFF, 0x88, 0x00});
  ASSERT_TRUE(written.has_value() && written->has_value());
  EXPECT_TRUE((*written)->created);
  EXPECT_EQ(project.read("res/values/ic_launcher_background.xml"),
            "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<resources>\n"
            "    <color name=\"ic_launcher_background\">#FF8800</color>\n</resources>\n");
  const auto again = write_launcher_background(project.root(), project.root() / "res", Rgb{0xFF, 0x88, 0x00});
  ASSERT_TRUE(again.has_value());
  EXPECT_FALSE(again->has_value()) << "the same colour again replaces nothing";
}

}  // namespace
}  // namespace ks
