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

// One fixture folder, shared by the parameterized tests below. The folder's path is not stored:
// the tests take it as the parent of `input`.
struct GradleCase {
  std::string name;
  fs::path input;
  // Follows from which script exists in the folder, so it agrees with the extension of `input`; it
  // tells patch_gradle_signing which DSL to write.
  bool kotlin = false;
};

// GoogleTest finds this through argument-dependent lookup, so it must stay in the namespace of
// GradleCase. Without it a failure would print the bytes of the struct instead of the case name.
void PrintTo(const GradleCase& c, std::ostream* out) { *out << c.name; }

// Called while GoogleTest registers the suite, before any test body runs, so a missing fixtures
// folder throws there instead of failing a single test.
std::vector<GradleCase> gradle_cases() {
  std::vector<GradleCase> cases;
  for (const auto& entry : fs::directory_iterator(test::fixtures_dir() / "signing" / "gradle")) {
    // Kotlin wins if a folder holds both scripts, and the Groovy one would then go untested.
    const bool kotlin = fs::exists(entry.path() / "build.gradle.kts");
    cases.push_back(
        {entry.path().filename().string(), entry.path() / (kotlin ? "build.gradle.kts" : "build.gradle"), kotlin});
  }
  // directory_iterator gives the entries in no specified order; sorting keeps the test order the
  // same on every machine.
  std::ranges::sort(cases, {}, &GradleCase::name);
  return cases;
}

void keep_actual(const GradleCase& c, const std::string& text) {
  const fs::path folder = fs::path(KS_BINARY_DIR) / "signing-actual" / c.name;
  fs::create_directories(folder);
  // Uses the name the fixture folder uses for its expected file, so the two can be compared
  // directly. Binary mode keeps the line endings exactly as the patch produced them.
  std::ofstream(folder / ("expected." + c.input.filename().string()), std::ios::binary) << text;
}

class GradlePatch : public testing::TestWithParam<GradleCase> {};

TEST_P(GradlePatch, GivesTheExpectedFileOrMessage) {
  const GradleCase& c = GetParam();
  const fs::path folder = c.input.parent_path();
  const auto patched = patch_gradle_signing(read_bytes(c.input), c.kotlin);
  // This file alone decides which outcome a case demands. When it exists the test ends inside this
  // branch, so an expected output beside it would never be read. The message is compared as raw
  // bytes, so a newline at the end of the file would count.
  if (fs::exists(folder / "expected-error.txt")) {
    ASSERT_FALSE(patched) << "patched although a message was expected";
    EXPECT_EQ(patched.error(), read_bytes(folder / "expected-error.txt"));
    return;
  }
  ASSERT_TRUE(patched) << patched.error();
  const std::string expected = read_bytes(folder / ("expected." + c.input.filename().string()));
  // Compared here first so that output is written for mismatches only; the check below then
  // reports the same difference.
  if (*patched != expected) keep_actual(c, *patched);
  EXPECT_EQ(*patched, expected);
}

// Feeds the patched text back in and demands identical text, so patching a project a second time
// must not add another block, import or loader.
TEST_P(GradlePatch, ASecondPatchChangesNothing) {
  const GradleCase& c = GetParam();
  const auto once = patch_gradle_signing(read_bytes(c.input), c.kotlin);
  // A refusal leaves nothing to patch again and is accepted only where the fixture expects a
  // message; any other refusal fails here with its text.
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
  // Most fixtures need no name file, since its absence means the default path. When present, its
  // bytes must be the path alone, with no newline after it.
  const std::string expected = fs::exists(named) ? read_bytes(named) : std::string(kKeyPropertiesFile);
  // Asks about the input as it stands, unpatched, and so also covers the scripts that the patch
  // refuses.
  EXPECT_EQ(gradle_key_properties_file(read_bytes(c.input)), expected);
}

// The folder name becomes the test name, and GoogleTest takes only letters, digits and underscores
// there, each name once. A fixture folder called "no-release" would be rejected.
INSTANTIATE_TEST_SUITE_P(Fixtures, GradlePatch, testing::ValuesIn(gradle_cases()),
                         [](const auto& info) { return info.param.name; });

TEST(GradlePatchEdges, ABuildTypesBlockWithoutReleaseGainsOne) {
  const std::string text =
      "android {\n    buildTypes {\n        debug {\n            minifyEnabled false\n        }\n    }\n}\n";
  const auto patched = patch_gradle_signing(text, false);
  ASSERT_TRUE(patched) << patched.error();
  // The searched text starts at the debug block and runs to the last closing brace. It thus checks
  // three things at once: debug is unchanged, release follows it at the same indent, and release
  // still lies inside buildTypes.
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
  // Only the Properties import may be put on top. A repeated FileInputStream import there would
  // come between the two expected lines and break the prefix.
  EXPECT_TRUE(patched->starts_with("import java.util.Properties\n\nimport java.io.FileInputStream\n\n")) << *patched;
}

TEST(GradlePatchEdges, AReplacementIsInsertedLiterally) {
  // "$0" and "\\1" in the file must neither expand nor disturb the rewrite.
  const std::string text =
      "android {\n    buildTypes {\n        release {\n            signingConfig signingConfigs.debug"
      " // $0 \\1\n        }\n    }\n}\n";
  const auto patched = patch_gradle_signing(text, false);
  ASSERT_TRUE(patched) << patched.error();
  // The assignment gains its equals sign and debug becomes release, while the comment behind it
  // must follow character for character.
  EXPECT_NE(patched->find("            signingConfig = signingConfigs.release // $0 \\1\n"), std::string::npos)
      << *patched;
}

TEST(GradleKeyPropertiesFile, FollowsTheLoadersBase) {
  // The answer is relative to the project folder, and the call sets the base: rootProject.file()
  // starts in android, plain file() and project.file() in android/app. So
  // file("../key.properties") means android/app/../key.properties, which becomes
  // android/key.properties. In the fifth script local.properties comes first but is passed over.
  // The last script reads storeFile from an object without naming any properties file, so the
  // default path comes back.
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

// The app module's script as `flutter create` writes it (Kotlin or Groovy
// DSL), with `loads` before android { } and a release signing configuration
// whose body is `signing`.
std::string app_script(bool kotlin, std::string_view loads, std::string_view signing) {
  // `q` and `end` enclose a plugin id: "kotlin-android" becomes id("kotlin-android") in Kotlin and
  // id "kotlin-android" in Groovy. `set` stands between a property and its value.
  const std::string q = kotlin ? "(\"" : " \"";
  const std::string end = kotlin ? "\")" : "\"";
  const std::string set = kotlin ? " = " : " ";
  // `signing` is inserted as it is, directly before the line that closes the block, so it must
  // bring its own indent and end with a newline; `loads` gets a newline added. Only Kotlin needs
  // the two imports, because Groovy imports java.io and java.util by default.
  return std::string(kotlin ? "import java.io.FileInputStream\nimport java.util.Properties\n\n" : "") +
         "plugins {\n    id" + q + "com.android.application" + end + "\n    id" + q + "kotlin-android" + end +
         "\n    // The Flutter Gradle Plugin must be applied after the Android and Kotlin Gradle plugins.\n    id" + q +
         "dev.flutter.flutter-gradle-plugin" + end + "\n}\n\n" + std::string(loads) + "\nandroid {\n    namespace" +
         set + "\"com.example.signed_app\"\n    compileSdk" + set + "flutter.compileSdkVersion\n\n" +
         "    defaultConfig {\n        applicationId" + set + "\"com.example.signed_app\"\n        minSdk" + set +
         "flutter.minSdkVersion\n        targetSdk" + set + "flutter.targetSdkVersion\n        versionCode" + set +
         "flutter.versionCode\n        versionName" + set + "flutter.versionName\n    }\n\n" +
         "    signingConfigs {\n        " + (kotlin ? "create(\"release\")" : "release") + " {\n" +
         std::string(signing) + "        }\n    }\n\n    buildTypes {\n        release {\n            signingConfig" +
         set + (kotlin ? "signingConfigs.getByName(\"release\")" : "signingConfigs.release") +
         "\n        }\n    }\n}\n\nflutter {\n    source" + set + "\"../..\"\n}\n";
}

// The reads of the signing documentation's configuration from `variable`.
std::string groovy_signing_reads(std::string_view variable) {
  const std::string v(variable);
  // `variable` is the only link between these reads and the loader in the script, so it must match
  // the name of the object that the loader fills.
  return "            keyAlias = " + v + "['keyAlias']\n            keyPassword = " + v +
         "['keyPassword']\n            storeFile = " + v + "['storeFile'] ? file(" + v +
         "['storeFile']) : null\n            storePassword = " + v + "['storePassword']\n";
}

// The same four reads for Kotlin, with double quotes because single quotes there hold one
// character, and with casts because an indexed read of Properties gives a nullable Any.
std::string kotlin_signing_reads(std::string_view variable) {
  const std::string v(variable);
  return "            keyAlias = " + v + "[\"keyAlias\"] as String\n            keyPassword = " + v +
         "[\"keyPassword\"] as String\n            storeFile = " + v +
         "[\"storeFile\"]?.let { file(it) }\n            storePassword = " + v + "[\"storePassword\"] as String\n";
}

// One body serves both languages, since only the assignment differs. Its storeFile line holds a
// file(...) call around a property read, which must not be taken for the path of the properties
// file.
std::string get_property_reads(std::string_view variable, bool kotlin) {
  const std::string v(variable);
  const std::string set = kotlin ? " = " : " ";
  return "            keyAlias" + set + v + ".getProperty(\"keyAlias\")\n            keyPassword" + set + v +
         ".getProperty(\"keyPassword\")\n            storeFile" + set + "file(" + v +
         ".getProperty(\"storeFile\"))\n            storePassword" + set + v + ".getProperty(\"storePassword\")\n";
}

// Scripts that load another properties file before the signing one name the
// signing one: the file loaded into the object signingConfigs reads.
TEST(GradleKeyPropertiesFile, TakesTheFileTheSigningConfigurationReads) {
  // Loaded ahead of the signing file as a decoy: taking the first load in the script would give
  // android/version.properties and fail the case. The file is passed to load() directly, without a
  // variable of its own.
  const std::string groovy_version =
      "def versionProps = new Properties()\n"
      "versionProps.load(rootProject.file('version.properties').newDataInputStream())\n";
  // Here the path is reached in steps: signingConfigs reads keystoreProperties, its load() takes
  // keystorePropertiesFile, and that variable's declaration names key.properties.
  const std::string groovy_documented_keys =
      "def keystoreProperties = new Properties()\n"
      "def keystorePropertiesFile = rootProject.file('key.properties')\n"
      "if (keystorePropertiesFile.exists()) {\n"
      "    keystoreProperties.load(new FileInputStream(keystorePropertiesFile))\n"
      "}\n";
  // This decoy has the same shape as the signing loader, with a file variable, an exists() check
  // and a load(), so only the object read in signingConfigs tells the two apart.
  const std::string kotlin_version =
      "val versionProperties = Properties()\n"
      "val versionPropertiesFile = rootProject.file(\"version.properties\")\n"
      "if (versionPropertiesFile.exists()) {\n"
      "    versionProperties.load(FileInputStream(versionPropertiesFile))\n"
      "}\n";
  struct Case {
    std::string name;
    std::string script;
    std::string expected;
  };
  // Each script loads a version file first and differs in how the signing path is written. The
  // parent of rootProject.projectDir is the project folder, so that path comes back as
  // signing/release.properties without android/. A path starting with rootDir is already absolute,
  // so file() does not put it under android/app and the answer is android/signing.properties. In
  // the withReader and withInputStream scripts load() receives only `reader` or `it`, and the path
  // has to come from the file the block is called on.
  const std::vector<Case> cases{
      {"groovy, the documented loader after a version file",
       app_script(false, groovy_version + "\n" + groovy_documented_keys, groovy_signing_reads("keystoreProperties")),
       "android/key.properties"},
      {"groovy, the file variable declared before the object",
       app_script(false,
                  "def versionPropsFile = file('version.properties')\ndef versionProps = new Properties()\n"
                  "versionProps.load(new FileInputStream(versionPropsFile))\n\n"
                  "def keystorePropertiesFile = rootProject.file(\"keystore.properties\")\n"
                  "def keystoreProperties = new Properties()\n"
                  "keystoreProperties.load(new FileInputStream(keystorePropertiesFile))\n",
                  groovy_signing_reads("keystoreProperties")),
       "android/keystore.properties"},
      {"groovy, beside the project folder",
       app_script(false,
                  groovy_version + "def signingProps = new Properties()\n"
                                   "def signingFile = new File(rootProject.projectDir.parentFile, "
                                   "'signing/release.properties')\n"
                                   "signingProps.load(new FileInputStream(signingFile))\n",
                  get_property_reads("signingProps", false)),
       "signing/release.properties"},
      {"groovy, below rootDir through withInputStream",
       app_script(false,
                  groovy_version +
                      "def signingProps = new Properties()\n"
                      "file(\"${rootDir}/signing.properties\").withInputStream { signingProps.load(it) }\n",
                  get_property_reads("signingProps", false)),
       "android/signing.properties"},
      {"groovy, read in a withReader block",
       app_script(false,
                  "def versionProps = new Properties()\n"
                  "def versionPropsFile = rootProject.file('version.properties')\n"
                  "versionPropsFile.withReader('UTF-8') { reader ->\n    versionProps.load(reader)\n}\n"
                  "def keyProps = new Properties()\n"
                  "def keyPropsFile = rootProject.file('keys/upload.properties')\n"
                  "keyPropsFile.withReader('UTF-8') { reader ->\n    keyProps.load(reader)\n}\n",
                  groovy_signing_reads("keyProps")),
       "android/keys/upload.properties"},
      {"kotlin, the documented loader after a version file",
       app_script(true,
                  kotlin_version + "\nval keystoreProperties = Properties()\n"
                                   "val keystorePropertiesFile = rootProject.file(\"key.properties\")\n"
                                   "if (keystorePropertiesFile.exists()) {\n"
                                   "    keystoreProperties.load(FileInputStream(keystorePropertiesFile))\n}\n",
                  kotlin_signing_reads("keystoreProperties")),
       "android/key.properties"},
      {"kotlin, loaded in apply",
       app_script(true,
                  kotlin_version + "val keystoreProperties = Properties().apply {\n"
                                   "    load(FileInputStream(rootProject.file(\"app/upload.properties\")))\n}\n",
                  kotlin_signing_reads("keystoreProperties")),
       "android/app/upload.properties"},
      {"kotlin, beside the project folder",
       app_script(true,
                  kotlin_version + "val signingProps = Properties()\n"
                                   "signingProps.load(FileInputStream(File(rootProject.projectDir.parentFile, "
                                   "\"signing/release.properties\")))\n",
                  get_property_reads("signingProps", true)),
       "signing/release.properties"},
      {"kotlin, below rootDir",
       app_script(true,
                  kotlin_version + "val signingFile = file(\"$rootDir/signing.properties\")\n"
                                   "val signingProps = Properties()\n"
                                   "signingFile.inputStream().use { signingProps.load(it) }\n",
                  get_property_reads("signingProps", true)),
       "android/signing.properties"},
  };
  // The script is put together in memory and exists in no fixture, so a failure prints it whole
  // after the case name.
  for (const Case& c : cases) EXPECT_EQ(gradle_key_properties_file(c.script), c.expected) << c.name << "\n" << c.script;
}

TEST(BraceHelpers, MatchingBraceAndLineIndent) {
  // Counted from 0, the outer braces are at 2 and 17, the inner pair at 9 and 13, and a brace that
  // is never closed is the last character, at 19.
  const std::string_view text = "a {\n\t  b { c }\n  }\n{";
  // The offset passed is that of the opening brace itself. From 2 the answer must be 17: the brace
  // at 13 closes the inner block.
  EXPECT_EQ(find_matching_brace(text, 2), text.find("  }") + 2);
  EXPECT_EQ(find_matching_brace(text, text.find("b {") + 2), text.find("c }") + 2);
  // A block left open gives nullopt, not the end of the text, so a caller can tell it from a real
  // match.
  EXPECT_EQ(find_matching_brace(text, text.size() - 1), std::nullopt);
  // The indent comes back as the very characters of the line, here a tab and two spaces, not as a
  // width.
  EXPECT_EQ(line_indent(text, text.find('b')), "\t  ");
  EXPECT_EQ(line_indent(text, 0), "");
  // The last line has neither an indent nor a newline after it, and the result is an empty string.
  EXPECT_EQ(line_indent(text, text.size() - 1), "");
}

}  // namespace
}  // namespace ks
