// The Gradle patch over real-shaped build files: each folder under
// tests/fixtures/signing/gradle holds an input (build.gradle or
// build.gradle.kts) and either the expected file, byte for byte, or the
// expected message, and, when the file loads its signing values from another
// file than android/key.properties, that file's name (key-properties-file.txt).
// On a mismatch the actual output is left under
// build/.../signing-actual/<case> for a look.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "project/key_properties.h"
#include "signing/gradle_signing.h"
#include "support/paths.h"
#include "support/scratch_project.h"

namespace ks {
namespace {

namespace fs = std::filesystem;
using test::read_bytes;

struct GradleCase {
  std::string name;
  fs::path input;
  bool kotlin = false;
};

void PrintTo(const GradleCase& c, std::ostream* out) { *out << c.name; }

std::vector<GradleCase> gradle_cases() {
  std::vector<GradleCase> cases;
  for (const auto& entry : fs::directory_iterator(test::fixtures_dir() / "signing" / "gradle")) {
    const bool kotlin = fs::exists(entry.path() / "build.gradle.kts");
    cases.push_back(
        {entry.path().filename().string(), entry.path() / (kotlin ? "build.gradle.kts" : "build.gradle"), kotlin});
  }
  std::ranges::sort(cases, {}, &GradleCase::name);
  return cases;
}

void keep_actual(const GradleCase& c, const std::string& text) {
  const fs::path folder = fs::path(KS_BINARY_DIR) / "signing-actual" / c.name;
  fs::create_directories(folder);
  std::ofstream(folder / ("expected." + c.input.filename().string()), std::ios::binary) << text;
}

class GradlePatch : public testing::TestWithParam<GradleCase> {};

TEST_P(GradlePatch, GivesTheExpectedFileOrMessage) {
  const GradleCase& c = GetParam();
  const fs::path folder = c.input.parent_path();
  const auto patched = patch_gradle_signing(read_bytes(c.input), c.kotlin);
  if (fs::exists(folder / "expected-error.txt")) {
    ASSERT_FALSE(patched) << "patched although a message was expected";
    EXPECT_EQ(patched.error(), read_bytes(folder / "expected-error.txt"));
    return;
  }
  ASSERT_TRUE(patched) << patched.error();
  const std::string expected = read_bytes(folder / ("expected." + c.input.filename().string()));
  if (*patched != expected) keep_actual(c, *patched);
  EXPECT_EQ(*patched, expected);
}

TEST_P(GradlePatch, ASecondPatchChangesNothing) {
  const GradleCase& c = GetParam();
  const auto once = patch_gradle_signing(read_bytes(c.input), c.kotlin);
  if (!once) {
    EXPECT_TRUE(fs::exists(c.input.parent_path() / "expected-error.txt")) << once.error();
    return;
  }
  const auto twice = patch_gradle_signing(*once, c.kotlin);
  ASSERT_TRUE(twice) << twice.error();
  EXPECT_EQ(*twice, *once);
}

TEST_P(GradlePatch, NamesTheKeyPropertiesFileTheBuildLoads) {
  const GradleCase& c = GetParam();
  const fs::path named = c.input.parent_path() / "key-properties-file.txt";
  const std::string expected = fs::exists(named) ? read_bytes(named) : std::string(kKeyPropertiesFile);
  EXPECT_EQ(gradle_key_properties_file(read_bytes(c.input)), expected);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, GradlePatch, testing::ValuesIn(gradle_cases()),
                         [](const auto& info) { return info.param.name; });

TEST(GradlePatchEdges, ABuildTypesBlockWithoutReleaseGainsOne) {
  const std::string text =
      "android {\n    buildTypes {\n        debug {\n            minifyEnabled false\n        }\n    }\n}\n";
  const auto patched = patch_gradle_signing(text, false);
  ASSERT_TRUE(patched) << patched.error();
  EXPECT_NE(patched->find("        debug {\n            minifyEnabled false\n        }\n"
                          "        release {\n            signingConfig = signingConfigs.release\n        }\n    }\n}"),
            std::string::npos)
      << *patched;
}

TEST(GradlePatchEdges, ImportsAlreadyThereAreNotAddedAgain) {
  const std::string text =
      "import java.io.FileInputStream\n\nandroid {\n    buildTypes {\n        release {\n        }\n    }\n}\n";
  const auto patched = patch_gradle_signing(text, true);
  ASSERT_TRUE(patched) << patched.error();
  EXPECT_TRUE(patched->starts_with("import java.util.Properties\n\nimport java.io.FileInputStream\n\n")) << *patched;
}

TEST(GradlePatchEdges, AReplacementIsInsertedLiterally) {
  // "$0" and "\\1" in the file must neither expand nor disturb the rewrite.
  const std::string text =
      "android {\n    buildTypes {\n        release {\n            signingConfig signingConfigs.debug"
      " // $0 \\1\n        }\n    }\n}\n";
  const auto patched = patch_gradle_signing(text, false);
  ASSERT_TRUE(patched) << patched.error();
  EXPECT_NE(patched->find("            signingConfig = signingConfigs.release // $0 \\1\n"), std::string::npos)
      << *patched;
}

TEST(GradleKeyPropertiesFile, FollowsTheLoadersBase) {
  const std::vector<std::pair<std::string, std::string>> cases{
      {"def f = rootProject.file(\"key.properties\")", "android/key.properties"},
      {"def f = project.rootProject.file('signing/release.properties')", "android/signing/release.properties"},
      {"val f = file(\"key.properties\")", "android/app/key.properties"},
      {"val f = project.file(\"../key.properties\")", "android/key.properties"},
      {"def l = rootProject.file('local.properties')\ndef k = file('keys/upload.properties')",
       "android/app/keys/upload.properties"},
      {"storeFile file(keystoreProperties['storeFile'])", "android/key.properties"},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(gradle_key_properties_file(text), expected) << text;
}

TEST(BraceHelpers, MatchingBraceAndLineIndent) {
  const std::string_view text = "a {\n\t  b { c }\n  }\n{";
  EXPECT_EQ(find_matching_brace(text, 2), text.find("  }") + 2);
  EXPECT_EQ(find_matching_brace(text, text.find("b {") + 2), text.find("c }") + 2);
  EXPECT_EQ(find_matching_brace(text, text.size() - 1), std::nullopt);
  EXPECT_EQ(line_indent(text, text.find('b')), "\t  ");
  EXPECT_EQ(line_indent(text, 0), "");
  EXPECT_EQ(line_indent(text, text.size() - 1), "");
}

}  // namespace
}  // namespace ks
