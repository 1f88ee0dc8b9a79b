// Which files a project's Gradle build loads for its release signing: traced
// through what the scripts load and apply, whatever the files are named.
#include "signing/signing_files.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/scratch_project.h"
#include "support/temp_home.h"
#include "util/files.h"

namespace ks {
namespace {

namespace fs = std::filesystem;
using test::ScratchProject;

// The Groovy app's loader of the signing documentation, as `flutter create`
// projects carry it, replaced by `loader`.
constexpr std::string_view kDocumentedLoader =
    "def keystoreProperties = new Properties()\n"
    "def keystorePropertiesFile = rootProject.file('key.properties')\n"
    "if (keystorePropertiesFile.exists()) {\n"
    "    keystoreProperties.load(new FileInputStream(keystorePropertiesFile))\n"
    "}\n";

// Only the first match is swapped. A missing old_part is recorded as a test failure and the text
// comes back unchanged, so a fixture that no longer holds the expected lines shows up here, by its
// own text, and not just as a puzzling result later. EXPECT is used because ASSERT cannot return
// from a function that yields a value.
std::string replaced(std::string text, std::string_view old_part, std::string_view new_part) {
  const std::size_t at = text.find(old_part);
  EXPECT_NE(at, std::string::npos) << old_part;
  if (at != std::string::npos) text.replace(at, old_part.size(), new_part);
  return text;
}

// The current Kotlin template's app script with `loader` before android { }
// and a release signing configuration reading `reads`.
std::string kotlin_app_script(const ScratchProject& project, std::string_view loader, std::string_view reads) {
  // The matched line is put back after the loader, so the properties are declared before the
  // android block that reads them.
  std::string text =
      replaced(project.read("android/app/build.gradle.kts"), "android {\n", std::string(loader) + "\nandroid {\n");
  // This works on the text that already holds the loader. The new block goes in front of
  // buildTypes, whose opening line is written back at the end of the replacement.
  return replaced(text, "    buildTypes {\n",
                  "    signingConfigs {\n        create(\"release\") {\n" + std::string(reads) +
                      "        }\n    }\n\n    buildTypes {\n");
}

// The store path goes through the app script's file(), which resolves it against android/app and
// not against the folder of the properties file.
constexpr std::string_view kKotlinReads =
    "            keyAlias = keystoreProperties[\"keyAlias\"] as String\n"
    "            keyPassword = keystoreProperties[\"keyPassword\"] as String\n"
    "            storeFile = keystoreProperties[\"storeFile\"]?.let { file(it) }\n"
    "            storePassword = keystoreProperties[\"storePassword\"] as String\n";

// Seen from android/app, the two steps up in storeFile reach the project folder, so the keystore
// is secrets/release-store there. The cases that expect a keystore from these values write a file
// at that path.
constexpr std::string_view kSigningValues =
    "storePassword=store-secret\nkeyPassword=key-secret\nkeyAlias=upload\nstoreFile=../../secrets/release-store\n";

// One project to build and the files that must be found in it. The script is a plain function
// pointer, so the lambdas in the table cannot capture anything and take all they need from the
// project passed in.
struct Case {
  std::string name;
  std::string fixture;
  // The app script from the fixture's.
  std::string (*script)(const ScratchProject&);
  // Path below the project folder and text of each extra file, written after the app script.
  std::vector<std::pair<std::string, std::string>> files;
  // Compared as a whole vector, so the order counts, and a file too many fails just like a missing
  // one.
  std::vector<std::pair<std::string, SigningFileKind>> expected;
};

std::string groovy_loader(const ScratchProject& project, std::string_view loader) {
  return replaced(project.read("android/app/build.gradle"), kDocumentedLoader, loader);
}

// The Groovy app's script with `apply` in place of its loader and without its
// signingConfigs block, which the applied script then holds.
std::string groovy_applying(const ScratchProject& project, std::string_view apply) {
  // The loader is replaced first, so the two positions found below are already those of the
  // changed text.
  std::string text = groovy_loader(project, apply);
  const std::size_t begin = text.find("    signingConfigs {");
  const std::size_t end = text.find("    buildTypes {");
  EXPECT_LT(begin, end);
  // The range ends where buildTypes begins, so that line stays in the script.
  return text.erase(begin, end - begin);
}

TEST(SigningFilesLoaded, FollowsWhatTheScriptsLoadWhateverTheNames) {
  using enum SigningFileKind;
  // In these cases a values file is expected before an applied script, and a keystore comes last.
  const std::vector<Case> cases{
      {"groovy, a .cfg beside the project folder's android",
       "groovy_app",
       [](const ScratchProject& p) {
         // The inner call renames the file within the loader text, the outer one puts that loader
         // into the script. Since rootProject is the android folder, '../secrets/keystore.cfg'
         // ends up as secrets/keystore.cfg in the project folder.
         return groovy_loader(
             p, replaced(std::string(kDocumentedLoader), "'key.properties'", "'../secrets/keystore.cfg'"));
       },
       {{"secrets/keystore.cfg", std::string(kSigningValues)}, {"secrets/release-store", "keystore bytes"}},
       {{"secrets/keystore.cfg", values}, {"secrets/release-store", keystore}}},
      {"kotlin, a properties file with a further extension",
       "current_app",
       [](const ScratchProject& p) {
         // The values loaded here also name a release-store, but this case does not create it, so
         // only the properties file is expected.
         return kotlin_app_script(p,
                                  "val keystoreProperties = java.util.Properties()\n"
                                  "val keystorePropertiesFile = rootProject.file(\"../secrets/key.properties.txt\")\n"
                                  "if (keystorePropertiesFile.exists()) {\n"
                                  "    keystoreProperties.load(java.io.FileInputStream(keystorePropertiesFile))\n"
                                  "}\n",
                                  kKotlinReads);
       },
       {{"secrets/key.properties.txt", std::string(kSigningValues)}},
       {{"secrets/key.properties.txt", values}}},
      {"groovy, a file below the project read with withReader",
       "groovy_app",
       [](const ScratchProject& p) {
         // The path is built from a File parent and a child name, with no rootProject.file call
         // and no exists check, and the load sits inside a closure. The parent of the android
         // folder is the project folder, which gives secrets/signing.cfg.
         return groovy_loader(p,
                              "def keystoreProperties = new Properties()\n"
                              "new File(rootProject.projectDir.parentFile, 'secrets/signing.cfg')"
                              ".withReader('UTF-8') { reader ->\n"
                              "    keystoreProperties.load(reader)\n"
                              "}\n");
       },
       {{"secrets/signing.cfg", std::string(kSigningValues)}, {"secrets/release-store", "keystore bytes"}},
       {{"secrets/signing.cfg", values}, {"secrets/release-store", keystore}}},
      {"groovy, an applied script that writes the passwords out",
       "groovy_app",
       [](const ScratchProject& p) { return groovy_applying(p, "apply from: \"${rootDir}/../signing.gradle\"\n"); },
       {{"signing.gradle",
         "android {\n    signingConfigs {\n        release {\n            storePassword 'x'\n"
         "            keyPassword 'x'\n        }\n    }\n}\n"}},
       // The fixture's own key.properties, where this program writes, comes with its keystore.
       {{"android/key.properties", values}, {"signing.gradle", script}, {"android/app/upload-keystore.jks", keystore}}},
      {"groovy, an applied script beside the app's that loads the values",
       "groovy_app",
       [](const ScratchProject& p) { return groovy_applying(p, "apply from: 'signing.gradle'\n"); },
       {{"android/app/signing.gradle",
         "def keystoreProperties = new Properties()\n"
         "rootProject.file('../secrets/release.cfg').withInputStream { keystoreProperties.load(it) }\n"
         "android {\n    signingConfigs {\n        release {\n"
         "            keyAlias keystoreProperties['keyAlias']\n"
         "            storePassword keystoreProperties['storePassword']\n        }\n    }\n}\n"},
        {"secrets/release.cfg", std::string(kSigningValues)}},
       {{"secrets/release.cfg", values}, {"android/app/signing.gradle", script}}},
      {"the template as written, a version file and an applied script without signing",
       "current_app",
       [](const ScratchProject& p) {
         // Both a file reference and an applied script are present, yet neither has to do with
         // signing: version.cfg is named but not loaded as properties, and versions.gradle.kts has
         // no signingConfigs. The result must be empty.
         return replaced(p.read("android/app/build.gradle.kts"), "android {\n",
                         "apply(from = \"versions.gradle.kts\")\n"
                         "val versionFile = rootProject.file(\"../version.cfg\")\n\nandroid {\n");
       },
       {{"version.cfg", "versionCode=3\n"}, {"android/app/versions.gradle.kts", "extra[\"appVersion\"] = \"3\"\n"}},
       {}},
  };
  for (const Case& c : cases) {
    // Each case gets a project of its own, so files written for one cannot be found in the next.
    ScratchProject project(c.fixture);
    const bool kotlin = c.fixture == "current_app";
    // The script function runs before the write, as its result is an argument, and so still reads
    // the fixture's own script.
    project.write(kotlin ? "android/app/build.gradle.kts" : "android/app/build.gradle", c.script(project));
    for (const auto& [file, text] : c.files) project.write(file, text);
    std::vector<std::pair<std::string, SigningFileKind>> found;
    for (const SigningFile& file : signing_files_loaded(project.root())) {
      // Relative paths with forward slashes make the result comparable with the table, wherever
      // the project lies and whatever separator the platform uses.
      found.emplace_back(file.path.lexically_relative(project.root()).generic_string(), file.kind);
    }
    EXPECT_EQ(found, c.expected) << c.name;
  }
}

// A signing file gives every value it holds, whatever it is named; a Gradle
// script applied for signing gives the values its signingConfigs write out.
TEST(KnownSecrets, ASigningFileGivesEveryValueItHolds) {
  struct Row {
    std::string name;
    SigningFileKind kind;
    std::string text;
    std::vector<std::string> values;
  };
  // The order of the values counts. In keystore.cfg the keys run store, pw, alias, but the values
  // are expected as alias, pw, store. The scripts give theirs as written, with or without an
  // equals sign; the storeFile path is not among them, nor is a password read from the
  // environment, as the script does not hold its text.
  const std::vector<Row> rows = {
      {"keystore.cfg",
       SigningFileKind::values,
       "# release signing\nstore=../keys/release.jks\npw=cfg-pass-1\nalias = release\n",
       {"release", "cfg-pass-1", "../keys/release.jks"}},
      {"signing.gradle",
       SigningFileKind::script,
       "android {\n"
       "    signingConfigs {\n"
       "        release {\n"
       "            storeFile file(\"../keys/release.jks\")\n"
       "            storePassword 'apl-store-51'\n"
       "            keyAlias = 'apl-alias-52'\n"
       "            keyPassword \"apl-key-53\"\n"
       "        }\n"
       "    }\n"
       "}\n",
       {"apl-store-51", "apl-alias-52", "apl-key-53"}},
      {"signing.gradle.kts",
       SigningFileKind::script,
       "android.signingConfigs.create(\"release\") {\n"
       "    storePassword = \"kts-store-54\"\n"
       "    keyPassword = \"${System.getenv(\"KEY_PW\")}\"\n"
       "}\n",
       {"kts-store-54"}},
  };
  const test::TempHome home;
  for (const Row& row : rows) {
    const auto file = home.path() / row.name;
    // Stops the test if the file cannot be written, since the comparison would then say nothing
    // about the parsing.
    ASSERT_TRUE(write_file(file, row.text));
    EXPECT_EQ(signing_file_values({file, row.kind}), row.values) << row.name;
  }
  // A file that does not exist gives an empty list and not an error.
  EXPECT_TRUE(signing_file_values({home.path() / "missing.properties", SigningFileKind::values}).empty());
}

}  // namespace
}  // namespace ks
