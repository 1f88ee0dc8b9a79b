/*
 * Runs configuration saves on scratch projects and checks three things: the change lines in the
 * reply, the values a reload gives and the bytes left on disk. The fixture tests snapshot the
 * tree, save through save_ok and pass the snapshot with the expected replacements to
 * expect_only_edits, so a stray change fails just as a missing one does. The snapshot therefore
 * has to be taken before the save. Tests with hand-written projects pin single rules, and the last
 * ones cover links, two saves at once and a write that fails.
 */
#include "project/project_config.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <optional>

#include "project/identity_edits.h"
#include "project/identity_text.h"
#include "project/project_model.h"
#include "support/scratch_project.h"
#include "support/file_links.h"
#include "support/start_gate.h"
#include "support/waits.h"

namespace ks {
namespace {

using Changes = std::vector<std::string>;

// The reply's lines as the user reads them; every line says it was kept
// exactly when it is marked so.
Changes save_ok(const test::ScratchProject& project, const ConfigUpdate& update) {
  auto changes = save_project_config(project.path(), update);
  // gtest's ASSERT macros return without a value, so a helper that returns one has to use EXPECT.
  // A failed save is recorded here and goes on as an empty list of lines.
  EXPECT_TRUE(changes.has_value()) << changes.error();
  Changes lines;
  for (const ConfigChange& change : changes.value_or(std::vector<ConfigChange>{})) {
    EXPECT_EQ(change.kept, change.text.ends_with(kKeptForBuildSettings)) << change.text;
    lines.push_back(change.text);
  }
  return lines;
}

// A failed load is recorded as a test failure and an empty ProjectInfo is returned. Callers that
// go straight to a platform's record rely on the project having that platform.
ProjectInfo load_ok(const test::ScratchProject& project) {
  auto info = load_project(project.path());
  EXPECT_TRUE(info.has_value()) << info.error();
  return info.value_or(ProjectInfo{});
}

// What a save may change: per file, texts replaced wherever they occur (each
// must occur). Every other file of the tree must keep its bytes.
using Edits = std::map<std::string, std::vector<std::pair<std::string, std::string>>>;

void expect_only_edits(const std::map<std::string, std::string>& before, const test::ScratchProject& project,
                       const Edits& edits) {
  const auto after = project.files();
  // Equal sizes together with the lookup of each old path below mean that no file was added or
  // removed. The assertion leaves this helper only; the calling test goes on.
  ASSERT_EQ(before.size(), after.size());
  for (const auto& [file, bytes] : before) {
    std::string expected = bytes;
    if (const auto edit = edits.find(file); edit != edits.end()) {
      // The replacements run in order on the same text, so a later one also sees what an earlier
      // one wrote. Choose search texts that do not occur in an earlier replacement.
      for (const auto& [from, to] : edit->second) {
        EXPECT_NE(expected.find(from), std::string::npos) << file << ": " << from;
        // The search resumes behind the inserted text. Starting again at the same place would loop
        // without end when the new text contains the old one, as in "a" to "aa".
        for (auto at = expected.find(from); at != std::string::npos; at = expected.find(from, at + to.size())) {
          expected.replace(at, from.size(), to);
        }
      }
    }
    EXPECT_EQ(after.at(file), expected) << file;
  }
}

// The files whose bytes differ between two snapshots of a tree (or that are
// in only one).
std::vector<std::string> changed_files(const std::map<std::string, std::string>& before,
                                       const std::map<std::string, std::string>& after) {
  // The first loop finds changed and removed files, the second added ones. Within each group the
  // paths come in the map's sorted order.
  std::vector<std::string> changed;
  for (const auto& [file, bytes] : before) {
    if (const auto now = after.find(file); now == after.end() || now->second != bytes) changed.push_back(file);
  }
  for (const auto& [file, bytes] : after) {
    if (!before.contains(file)) changed.push_back(file);
  }
  return changed;
}

// The values are picked to need different treatment in each format: blanks to trim, an apostrophe,
// quotes, an ampersand, an emoji beyond four hex digits, and a "$1" that a regex replacement would
// swallow. The macOS id differs from the iOS one by "-mac", so an id written to the wrong platform
// shows up.
const ConfigUpdate kEveryField{
    .appName = "  Tom's \"Shop\" & Co 😀 ",
    .versionName = "2.1.0",
    .buildNumber = "5",
    .androidApplicationId = "com.acme.shop",
    .iosBundleId = "com.acme.shop",
    .iosTeamId = "AB12CD34EF",
    .macosBundleId = "com.acme.shop-mac",
    .windowsBinaryName = "acme_shop",
    .companyName = "Acme \"Q\" 有限公司",
    .copyright = "© 2026 Acme $1",
};
// The app name as it should arrive in the files, without the two blanks before it and the one
// after it.
const std::string kAppName = "Tom's \"Shop\" & Co 😀";

// Expects a team line in front of each bundle id line. The search text starts behind the line's
// four tabs, so DEVELOPMENT_TEAM takes over the existing indent and the id line gets a new one.
// The closing semicolon keeps the plain id from matching inside the id with .RunnerTests. This
// suits projects without a team setting; an existing one is replaced instead.
std::vector<std::pair<std::string, std::string>> ios_pbxproj_edits(const std::string& old_id) {
  return {{"PRODUCT_BUNDLE_IDENTIFIER = " + old_id + ";",
           "DEVELOPMENT_TEAM = AB12CD34EF;\n\t\t\t\tPRODUCT_BUNDLE_IDENTIFIER = com.acme.shop;"},
          {"PRODUCT_BUNDLE_IDENTIFIER = " + old_id + ".RunnerTests;",
           "DEVELOPMENT_TEAM = AB12CD34EF;\n\t\t\t\tPRODUCT_BUNDLE_IDENTIFIER = com.acme.shop.RunnerTests;"}};
}

// The arguments are the fixture's old values: its name, its iOS display name and its Apple bundle
// id. The Android files are left to the caller, because their names and quoting differ between
// Kotlin and Groovy projects.
Edits common_edits(const std::string& name, const std::string& display, const std::string& bundle_id) {
  // One app name is written five ways: with entities in the plist, plain in the xcconfig, with \"
  // in the pbxproj, with \" and \U0001f600 in main.cpp, and with doubled quotes in Runner.rc. In
  // Runner.rc, InternalName and the .exe name follow the binary name, while FileDescription and
  // ProductName follow the app name.
  return {
      {"pubspec.yaml", {{"version: 1.0.0+1", "version: 2.1.0+5"}}},
      {"ios/Runner/Info.plist",
       {{"<key>CFBundleDisplayName</key>\n\t<string>" + display + "</string>",
         "<key>CFBundleDisplayName</key>\n\t<string>Tom's &quot;Shop&quot; &amp; Co 😀</string>"}}},
      {"ios/Runner.xcodeproj/project.pbxproj", ios_pbxproj_edits(bundle_id)},
      {"macos/Runner/Configs/AppInfo.xcconfig",
       {{"PRODUCT_NAME = " + name, "PRODUCT_NAME = " + kAppName},
        {"PRODUCT_BUNDLE_IDENTIFIER = " + bundle_id, "PRODUCT_BUNDLE_IDENTIFIER = com.acme.shop-mac"},
        {"PRODUCT_COPYRIGHT = Copyright © 2024 com.example. All rights reserved.",
         "PRODUCT_COPYRIGHT = © 2026 Acme $1"}}},
      {"macos/Runner.xcodeproj/project.pbxproj",
       {{"/" + name + ".app/$(BUNDLE_EXECUTABLE_FOLDER_PATH)/" + name,
         "/Tom's \\\"Shop\\\" & Co 😀.app/$(BUNDLE_EXECUTABLE_FOLDER_PATH)/Tom's \\\"Shop\\\" & Co 😀"},
        {bundle_id + ".RunnerTests;", "com.acme.shop-mac.RunnerTests;"}}},
      {"windows/runner/main.cpp",
       {{"window.Create(L\"" + name + "\"", "window.Create(L\"Tom's \\\"Shop\\\" & Co \\U0001f600\""}}},
      {"windows/runner/Runner.rc",
       {{"\"com.example\"", "\"Acme \"\"Q\"\" 有限公司\""},
        {"\"FileDescription\", \"" + name + "\"", "\"FileDescription\", \"Tom's \"\"Shop\"\" & Co 😀\""},
        {"\"InternalName\", \"" + name + "\"", "\"InternalName\", \"acme_shop\""},
        {"\"Copyright (C) 2024 com.example. All rights reserved.\"", "\"© 2026 Acme $1\""},
        {"\"" + name + ".exe\"", "\"acme_shop.exe\""},
        {"\"ProductName\", \"" + name + "\"", "\"ProductName\", \"Tom's \"\"Shop\"\" & Co 😀\""}}},
      {"windows/CMakeLists.txt", {{"set(BINARY_NAME \"" + name + "\")", "set(BINARY_NAME \"acme_shop\")"}}},
  };
}

// The reader has to undo each file's escaping, so the same plain name is expected from all four
// platforms.
void expect_new_identity(const ProjectInfo& info) {
  EXPECT_EQ(info.versionName, "2.1.0");
  EXPECT_EQ(info.buildNumber, "5");
  EXPECT_EQ(info.appName, kAppName);
  // Stops this helper before the records below are dereferenced.
  ASSERT_TRUE(info.android && info.ios && info.macos && info.windows);
  EXPECT_EQ(info.android->applicationId, "com.acme.shop");
  EXPECT_EQ(info.android->label, kAppName);
  EXPECT_EQ(info.ios->bundleId, "com.acme.shop");
  EXPECT_EQ(info.ios->displayName, kAppName);
  EXPECT_EQ(info.ios->teamId, "AB12CD34EF");
  EXPECT_EQ(info.macos->bundleId, "com.acme.shop-mac");
  EXPECT_EQ(info.macos->productName, kAppName);
  EXPECT_EQ(info.macos->copyright, "© 2026 Acme $1");
  EXPECT_EQ(info.windows->binaryName, "acme_shop");
  EXPECT_EQ(info.windows->windowTitle, kAppName);
  EXPECT_EQ(info.windows->productName, kAppName);
  EXPECT_EQ(info.windows->companyName, "Acme \"Q\" 有限公司");
  EXPECT_EQ(info.windows->copyright, "© 2026 Acme $1");
}

// The lines in the order in which the save reports them, one for each change and not for each
// file: AppInfo.xcconfig and Runner.rc appear several times. Tests replace entries 1, 2 and 3 by
// index for projects that keep the Android id or the names elsewhere, so a line inserted near the
// top moves those indexes too.
const Changes kEveryChange = {
    "版本号 → pubspec.yaml",
    "安卓包名 → android/app/build.gradle.kts",
    "安卓应用名 → android/app/src/main/AndroidManifest.xml",
    "iOS 显示名称 → ios/Runner/Info.plist",
    "iOS Bundle ID → ios/Runner.xcodeproj/project.pbxproj",
    "iOS Team ID → ios/Runner.xcodeproj/project.pbxproj",
    "macOS 应用名 → macos/Runner/Configs/AppInfo.xcconfig",
    "macOS 测试宿主 → macos/Runner.xcodeproj/project.pbxproj",
    "macOS Bundle ID → macos/Runner/Configs/AppInfo.xcconfig",
    "macOS 测试 Bundle ID → macos/Runner.xcodeproj/project.pbxproj",
    "macOS 版权 → macos/Runner/Configs/AppInfo.xcconfig",
    "Windows 窗口标题 → windows/runner/main.cpp",
    "Windows 产品名（ProductName、FileDescription） → windows/runner/Runner.rc",
    "Windows 公司名 → windows/runner/Runner.rc",
    "Windows 版权 → windows/runner/Runner.rc",
    "Windows 可执行文件名 → windows/CMakeLists.txt",
    "Windows 文件信息 → windows/runner/Runner.rc",
};

TEST(SaveProjectConfig, KotlinProjectEveryFieldRoundTrip) {
  test::ScratchProject project("kotlin_app");
  const auto before = project.files();
  EXPECT_EQ(save_ok(project, kEveryField), kEveryChange);

  // The old name has three spellings: kotlin_app in the names, Kotlin App on the iOS home screen,
  // and kotlinApp in the Apple ids, which may not contain an underscore.
  Edits edits = common_edits("kotlin_app", "Kotlin App", "com.example.kotlinApp");
  edits["android/app/build.gradle.kts"] = {
      {"applicationId = \"com.example.kotlin_app\"", "applicationId = \"com.acme.shop\""}};
  edits["android/app/src/main/AndroidManifest.xml"] = {
      {"android:label=\"kotlin_app\"", "android:label=\"Tom's &quot;Shop&quot; &amp; Co 😀\""}};
  // The snapshot from before the save is the base; files without an entry in edits must be byte
  // for byte the same.
  expect_only_edits(before, project, edits);
  expect_new_identity(load_ok(project));

  // Saving the same values again changes nothing.
  const auto saved = project.files();
  // This also covers the inserted lines: the second save has to find the DEVELOPMENT_TEAM lines of
  // the first and not add another set.
  EXPECT_EQ(save_ok(project, kEveryField), Changes{});
  EXPECT_EQ(project.files(), saved);
}

TEST(SaveProjectConfig, GroovyProjectWritesTheStringResourceAndDoubleQuotes) {
  test::ScratchProject project("groovy_app");
  const auto before = project.files();
  Changes expected = kEveryChange;
  // Entries 1 and 2 are the Android lines. The Gradle file has no .kts ending here, and the label
  // is changed in strings.xml, where its text lives, instead of in the manifest.
  expected[1] = "安卓包名 → android/app/build.gradle";
  expected[2] = "安卓应用名 → android/app/src/main/res/values/strings.xml";
  EXPECT_EQ(save_ok(project, kEveryField), expected);

  Edits edits = common_edits("groovy_app", "Groovy App", "com.example.groovyApp");
  // The id was in single quotes and is written back in double quotes.
  edits["android/app/build.gradle"] = {{"applicationId 'com.example.groovy_app'", "applicationId \"com.acme.shop\""}};
  // A string resource needs backslashes as well as entities, giving Tom\'s and \&quot;. The label
  // attribute in the Kotlin project's manifest gets entities alone.
  edits["android/app/src/main/res/values/strings.xml"] = {
      {">Groovy &amp; Friends<", ">Tom\\'s \\&quot;Shop\\&quot; &amp; Co 😀<"}};
  expect_only_edits(before, project, edits);
  expect_new_identity(load_ok(project));
  EXPECT_EQ(save_ok(project, kEveryField), Changes{});
}

// A plain rename, with a web address in the copyright (Xcode would cut a bare
// "//" short as a comment).
const ConfigUpdate kRename{
    .appName = "Acme Shop",
    .versionName = "3.1.0",
    .buildNumber = "42",
    .androidApplicationId = "com.acme.shop",
    .iosBundleId = "com.acme.shop",
    .iosTeamId = "AB12CD34EF",
    .macosBundleId = "com.acme.shop.mac",
    .windowsBinaryName = "acme_shop",
    .companyName = "Acme Ltd",
    .copyright = "© 2026 Acme https://acme.example",
};

// Builds the line expected for a name that is left alone because it refers to a build setting.
// save_ok checks separately that the kept flag agrees with this ending.
std::string kept(const std::string& line) { return line + std::string(kKeptForBuildSettings); }

Edits xcconfig_and_windows_edits(const std::string& name, const std::string& bundle_id,
                                 const std::string& macos_copyright, const std::string& company,
                                 const std::string& windows_copyright) {
  return {
      {"macos/Runner/Configs/AppInfo.xcconfig",
       {{"PRODUCT_NAME = " + name, "PRODUCT_NAME = Acme Shop"},
        {"PRODUCT_BUNDLE_IDENTIFIER = " + bundle_id, "PRODUCT_BUNDLE_IDENTIFIER = com.acme.shop.mac"},
        {"PRODUCT_COPYRIGHT = " + macos_copyright, "PRODUCT_COPYRIGHT = © 2026 Acme https:/$()/acme.example"}}},
      {"windows/runner/Runner.rc",
       {{"\"" + company + "\"", "\"Acme Ltd\""},
        {"\"FileDescription\", \"" + name + "\"", "\"FileDescription\", \"Acme Shop\""},
        {"\"InternalName\", \"" + name + "\"", "\"InternalName\", \"acme_shop\""},
        {"\"" + windows_copyright + "\"", "\"© 2026 Acme https://acme.example\""},
        {"\"" + name + ".exe\"", "\"acme_shop.exe\""},
        {"\"ProductName\", \"" + name + "\"", "\"ProductName\", \"Acme Shop\""}}},
      {"windows/CMakeLists.txt", {{"set(BINARY_NAME \"" + name + "\")", "set(BINARY_NAME \"acme_shop\")"}}},
  };
}

// Laid out as the current `flutter create` writes it: the macOS test host in
// its current form follows the new name, while the product's file reference,
// which holds the old name too, stays.
TEST(SaveProjectConfig, CurrentTemplateProject) {
  test::ScratchProject project("current_app");
  const auto before = project.files();
  // The lines name fields and files but not values, so this update gives the same list as
  // kEveryField.
  EXPECT_EQ(save_ok(project, kRename), kEveryChange);

  Edits edits = xcconfig_and_windows_edits("current_app", "com.example.currentApp",
                                           "Copyright © 2025 com.example. All rights reserved.", "com.example",
                                           "Copyright (C) 2025 com.example. All rights reserved.");
  edits["pubspec.yaml"] = {{"version: 1.0.0+1", "version: 3.1.0+42"}};
  edits["android/app/build.gradle.kts"] = {
      {"applicationId = \"com.example.current_app\"", "applicationId = \"com.acme.shop\""}};
  edits["android/app/src/main/AndroidManifest.xml"] = {
      {"android:label=\"current_app\"", "android:label=\"Acme Shop\""}};
  edits["ios/Runner/Info.plist"] = {{"<string>Current App</string>", "<string>Acme Shop</string>"}};
  edits["ios/Runner.xcodeproj/project.pbxproj"] = ios_pbxproj_edits("com.example.currentApp");
  // The search text starts at the slash before the bundle and ends with the executable, so it
  // covers the test host path and not the file reference checked at the end of this test.
  edits["macos/Runner.xcodeproj/project.pbxproj"] = {
      {"/current_app.app/$(BUNDLE_EXECUTABLE_FOLDER_PATH)/current_app",
       "/Acme Shop.app/$(BUNDLE_EXECUTABLE_FOLDER_PATH)/Acme Shop"},
      {"com.example.currentApp.RunnerTests;", "com.acme.shop.mac.RunnerTests;"}};
  edits["windows/runner/main.cpp"] = {{"window.Create(L\"current_app\"", "window.Create(L\"Acme Shop\""}};
  expect_only_edits(before, project, edits);
  EXPECT_NE(project.read("macos/Runner.xcodeproj/project.pbxproj").find("path = \"current_app.app\";"),
            std::string::npos);
}

// An older project: Groovy Gradle, the CreateAndShow Windows runner, macOS
// added with the older test-host form, and flavours that fill the Android
// label from manifest placeholders and the iOS display name from
// per-configuration build settings. Those two names are kept and said so;
// the per-flavour bundle ids follow the application's with their suffix.
TEST(SaveProjectConfig, OlderFlavouredProject) {
  test::ScratchProject project("legacy_flavor_app");
  const auto before = project.files();
  // The manifest and Info.plist are reported as kept and have no entry in edits below, so
  // expect_only_edits also proves that their bytes did not change.
  Changes expected = kEveryChange;
  expected[1] = "安卓包名 → android/app/build.gradle";
  expected[2] = kept("安卓应用名 → android/app/src/main/AndroidManifest.xml");
  expected[3] = kept("iOS 显示名称 → ios/Runner/Info.plist");
  EXPECT_EQ(save_ok(project, kRename), expected);

  Edits edits =
      xcconfig_and_windows_edits("acme_app", "com.acme.app", "Copyright © 2023 com.acme. All rights reserved.",
                                 "com.acme", "Copyright (C) 2022 com.acme. All rights reserved.");
  edits["pubspec.yaml"] = {{"version: 1.4.2+17", "version: 3.1.0+42"}};
  edits["android/app/build.gradle"] = {{"applicationId \"com.acme.app\"", "applicationId \"com.acme.shop\""}};
  // The closing semicolons keep the first two replacements apart: com.acme.app; does not occur in
  // com.acme.app.dev;. This project already has a team, so its value is replaced and no line is
  // inserted.
  edits["ios/Runner.xcodeproj/project.pbxproj"] = {
      {"PRODUCT_BUNDLE_IDENTIFIER = com.acme.app.dev;", "PRODUCT_BUNDLE_IDENTIFIER = com.acme.shop.dev;"},
      {"PRODUCT_BUNDLE_IDENTIFIER = com.acme.app;", "PRODUCT_BUNDLE_IDENTIFIER = com.acme.shop;"},
      {"DEVELOPMENT_TEAM = 7Q2ZK4M9XA;", "DEVELOPMENT_TEAM = AB12CD34EF;"}};
  edits["macos/Runner.xcodeproj/project.pbxproj"] = {
      {"/acme_app.app/Contents/MacOS/acme_app", "/Acme Shop.app/Contents/MacOS/Acme Shop"},
      {"com.acme.app.RunnerTests;", "com.acme.shop.mac.RunnerTests;"}};
  edits["windows/runner/main.cpp"] = {{"window.CreateAndShow(L\"acme_app\"", "window.CreateAndShow(L\"Acme Shop\""}};
  expect_only_edits(before, project, edits);
}

// Every fixture: a save, the same save again (no file changes, only the
// lines that say a name was kept) and a reload that shows the new values.
TEST(SaveProjectConfig, EveryFixtureHoldsASecondSaveAndAReload) {
  for (const char* fixture :
       {"kotlin_app", "groovy_app", "share_app", "partial_app", "current_app", "legacy_flavor_app"}) {
    SCOPED_TRACE(fixture);
    test::ScratchProject project(fixture);
    // The state before the save is needed later: for the names that are kept and for the list of
    // places the save was expected to reach.
    const ProjectInfo old = load_ok(project);
    const Changes written = save_ok(project, kRename);
    const auto saved = project.files();
    // Called directly because the flags are needed here, not just the texts. A second save may
    // return lines, but they must all be marked as kept.
    const auto again = save_project_config(project.path(), kRename);
    ASSERT_TRUE(again) << again.error();
    for (const ConfigChange& change : *again) {
      EXPECT_TRUE(change.kept) << change.text;
    }
    EXPECT_EQ(project.files(), saved);

    const ProjectInfo info = load_ok(project);
    // The expected name after the save: a reference to a build setting stays as it was, anything
    // else becomes "Acme Shop".
    const auto renamed = [](const std::string& old_name) {
      return refers_to_build_setting(old_name) ? old_name : std::string("Acme Shop");
    };
    EXPECT_EQ(info.appName, "Acme Shop");
    // The places the project listed for a fanned-out field are the ones the
    // save wrote, each named in its change lines, and now hold the new value.
    const std::map<std::string, std::string> new_values{{"appName", kRename.appName},
                                                        {"copyright", kRename.copyright},
                                                        {"windowsBinaryName", kRename.windowsBinaryName}};
    // A listed place must either begin one of the change lines or have held the new value already,
    // in which case there was nothing to write. The lookup by field throws for a name missing from
    // new_values, so a further field with several places needs an entry there.
    for (const FieldPlace& place : old.fieldPlaces) {
      const bool named =
          std::ranges::any_of(written, [&](const std::string& line) { return line.starts_with(place.place + " → "); });
      EXPECT_TRUE(named || place.value == new_values.at(place.field)) << place.place;
    }
    EXPECT_EQ(info.fieldPlaces.size(), old.fieldPlaces.size());
    // Each listed place must now hold the new value. A name that is kept for its build setting
    // could not pass this, so such a place must not be in the list.
    for (const FieldPlace& place : info.fieldPlaces) EXPECT_EQ(place.value, new_values.at(place.field)) << place.place;
    EXPECT_EQ(info.versionName, "3.1.0");
    EXPECT_EQ(info.buildNumber, "42");
    // The fixtures differ in their platforms; partial_app, for one, has no iOS record. A platform
    // found after the save is taken to have been there before it, as old is dereferenced too.
    if (info.android) {
      EXPECT_EQ(info.android->applicationId, "com.acme.shop");
      EXPECT_EQ(info.android->label, renamed(old.android->label));
    }
    if (info.ios) {
      EXPECT_EQ(info.ios->bundleId, "com.acme.shop");
      EXPECT_EQ(info.ios->displayName, renamed(old.ios->displayName));
      EXPECT_EQ(info.ios->teamId, "AB12CD34EF");
    }
    if (info.macos) {
      EXPECT_EQ(info.macos->bundleId, "com.acme.shop.mac");
      EXPECT_EQ(info.macos->productName, "Acme Shop");
      EXPECT_EQ(info.macos->copyright, "© 2026 Acme https://acme.example");
    }
    if (info.windows) {
      EXPECT_EQ(info.windows->binaryName, "acme_shop");
      EXPECT_EQ(info.windows->windowTitle, "Acme Shop");
      EXPECT_EQ(info.windows->productName, "Acme Shop");
      EXPECT_EQ(info.windows->companyName, "Acme Ltd");
      EXPECT_EQ(info.windows->copyright, "© 2026 Acme https://acme.example");
    }
  }
}

// The application's id "com.acme.app" beside an unrelated "com.acme": only
// the application's id and its test target's follow the new id.
TEST(SaveProjectConfig, IosBundleIdBesideAShorterId) {
  test::ScratchProject project;
  project.write("pubspec.yaml", "name: a\n");
  project.write("ios/Runner.xcodeproj/project.pbxproj",
                "\t\t\t\tPRODUCT_BUNDLE_IDENTIFIER = com.acme.app;\n"
                "\t\t\t\tPRODUCT_BUNDLE_IDENTIFIER = com.acme.app.RunnerTests;\n"
                "\t\t\t\tPRODUCT_BUNDLE_IDENTIFIER = com.acme;\n");
  // The choice of id matters for the save. Were com.acme taken as the application's, com.acme.app
  // would count as derived from it and become com.new.shop.app.
  EXPECT_EQ(load_ok(project).ios->bundleId, "com.acme.app");
  save_ok(project, {.iosBundleId = "com.new.shop"});
  EXPECT_EQ(project.read("ios/Runner.xcodeproj/project.pbxproj"),
            "\t\t\t\tPRODUCT_BUNDLE_IDENTIFIER = com.new.shop;\n"
            "\t\t\t\tPRODUCT_BUNDLE_IDENTIFIER = com.new.shop.RunnerTests;\n"
            "\t\t\t\tPRODUCT_BUNDLE_IDENTIFIER = com.acme;\n");
}

// A macOS product name taken from the build settings is kept, and so is the
// test host that names it.
TEST(SaveProjectConfig, MacosProductNameFromBuildSettingsIsKept) {
  test::ScratchProject project;
  project.write("pubspec.yaml", "name: a\n");
  project.write("macos/Runner/Configs/AppInfo.xcconfig", "PRODUCT_NAME = $(FLAVOR_NAME)\n");
  // The path repeats the product name twice, for the bundle and for the executable. It has to
  // agree with PRODUCT_NAME, so when that is kept the host must be kept with it.
  const std::string pbxproj =
      "TEST_HOST = \"$(BUILT_PRODUCTS_DIR)/$(FLAVOR_NAME).app/Contents/MacOS/$(FLAVOR_NAME)\";\n";
  project.write("macos/Runner.xcodeproj/project.pbxproj", pbxproj);
  // One line is expected and no second one for the test host, since nothing was tried there.
  EXPECT_EQ(save_ok(project, {.appName = "Shop"}),
            Changes{kept("macOS 应用名 → macos/Runner/Configs/AppInfo.xcconfig")});
  EXPECT_EQ(project.read("macos/Runner/Configs/AppInfo.xcconfig"), "PRODUCT_NAME = $(FLAVOR_NAME)\n");
  EXPECT_EQ(project.read("macos/Runner.xcodeproj/project.pbxproj"), pbxproj);
}

// The extension's id follows the application's, and the line names it: it
// needs an App ID of its own at Apple. A flavour's variant id ("<id>.dev",
// OlderFlavouredProject) and the test target's are no extensions.
TEST(SaveProjectConfig, ExtensionTargetKeepsItsOwnBundleId) {
  test::ScratchProject project("share_app");
  const auto before = project.files();
  // The extra text in the line gives the extension's new id: the old suffix .ShareExtension on the
  // new base com.acme.share. The test target's id changes as well but is not mentioned.
  EXPECT_EQ(save_ok(project, {.iosBundleId = "com.acme.share"}),
            Changes{"iOS Bundle ID → ios/Runner.xcodeproj/project.pbxproj（扩展的 Bundle ID 一并改为 "
                    "com.acme.share.ShareExtension，每个扩展都要在苹果开发者后台另建 App ID）"});
  // The leading "= " and the closing semicolon make each search text a complete value. The
  // extension's id was quoted and comes back bare.
  expect_only_edits(before, project,
                    {{"ios/Runner.xcodeproj/project.pbxproj",
                      {{"= com.example.shareApp;", "= com.acme.share;"},
                       {"= com.example.shareApp.RunnerTests;", "= com.acme.share.RunnerTests;"},
                       {"= \"com.example.shareApp.ShareExtension\";", "= com.acme.share.ShareExtension;"}}}});
  EXPECT_EQ(load_ok(project).ios->bundleId, "com.acme.share");
}

TEST(SaveProjectConfig, OnlyPlatformsWithTheirRecordsAreEdited) {
  test::ScratchProject project("partial_app");
  const auto before = project.files();
  // A company name is accepted although no file of this project can hold it: it produces no line
  // and no error.
  EXPECT_EQ(save_ok(project, {.appName = "Renamed", .versionName = "3.0", .companyName = "Co"}),
            (Changes{"版本号 → pubspec.yaml", "安卓应用名 → android/app/src/main/AndroidManifest.xml"}));
  // The old version 2.3.4 has no build number, so 1 is filled in and "3.0" is written as 3.0+1.
  expect_only_edits(
      before, project,
      {{"pubspec.yaml", {{"version: 2.3.4\n", "version: 3.0+1\n"}}},
       {"android/app/src/main/AndroidManifest.xml", {{"android:label=\"Partial\"", "android:label=\"Renamed\""}}}});
}

TEST(SaveProjectConfig, ValidationComesFirstInRuleOrder) {
  struct Case {
    ConfigUpdate update;
    std::string message;
  };
  // Shared by both Apple platforms; the platform's name goes in front. The row with two bad ids
  // expects the iOS text, which shows that iOS is checked before macOS.
  const std::string apple = " Bundle ID 格式不正确，只能包含字母、数字、- 和 .（不能有下划线）";
  // The rows probe the edges of each rule. Five version parts are one too many, a newline at the
  // end must not slip past the end of the pattern, and a full-width digit is no digit here. A team
  // id needs ten characters, and AB12CD34E has nine. U+0085 is a control character outside ASCII,
  // so checking single bytes below 32 would miss it.
  const Case cases[] = {
      {{.versionName = "1.0.0-beta"}, "版本号格式应为 1.0.0"},
      {{.versionName = "1.2.3.4.5"}, "版本号格式应为 1.0.0"},
      {{.versionName = "1.0.0\n"}, "版本号格式应为 1.0.0"},
      {{.versionName = "１.0"}, "版本号格式应为 1.0.0"},  // full-width digits are refused
      {{.versionName = "1.0", .buildNumber = "x"}, "构建号只能是数字"},
      {{.buildNumber = "１２"}, "构建号只能是数字"},
      {{.androidApplicationId = "com.1example.app"},
       "安卓包名格式不正确，例如 com.company.app（每段以字母开头，可含字母数字下划线）"},
      {{.androidApplicationId = "example"},
       "安卓包名格式不正确，例如 com.company.app（每段以字母开头，可含字母数字下划线）"},
      {{.iosBundleId = "com.example.my_app", .macosBundleId = "bad"}, "iOS" + apple},
      {{.macosBundleId = "com.example.my_app"}, "macOS" + apple},
      {{.iosTeamId = "ab12cd34ef"}, "Team ID 应为 10 位大写字母或数字"},
      {{.iosTeamId = "AB12CD34E"}, "Team ID 应为 10 位大写字母或数字"},
      {{.windowsBinaryName = "my app"}, "Windows 可执行文件名只能包含英文字母、数字、_ 和 -"},
      {{.windowsBinaryName = "app.exe"}, "Windows 可执行文件名只能包含英文字母、数字、_ 和 -"},
      {{.appName = "Two\nLines"}, "应用名称、公司名和版权不能包含换行或控制字符"},
      {{.companyName = "Tab\there"}, "应用名称、公司名和版权不能包含换行或控制字符"},
      {{.copyright = "C1 \u0085"}, "应用名称、公司名和版权不能包含换行或控制字符"},
  };
  test::ScratchProject project("kotlin_app");
  const auto before = project.files();
  for (const auto& c : cases) {
    EXPECT_EQ(save_project_config(project.path(), c.update).error(), c.message);
  }
  // Compared once after all the rows: none of the refused updates may have touched the tree.
  EXPECT_EQ(project.files(), before);

  test::ScratchProject empty;
  // The values are checked before the folder: a bad team id is reported even where there is no
  // project, and only a valid update gets as far as the message about the folder.
  EXPECT_EQ(save_project_config(empty.path(), {.iosTeamId = "bad"}).error(), "Team ID 应为 10 位大写字母或数字");
  EXPECT_EQ(save_project_config(empty.path(), {.appName = "ok"}).error(), kNotFlutterProjectMessage);
}

// The counterpart of the refusals above: one and four version parts both pass, an Android id may
// have an underscore, an Apple id may begin with a digit, and a blank name or an empty update is
// no error. Ids for platforms this project lacks are accepted too. The saves build on one another
// in one project, and just their success is checked.
TEST(SaveProjectConfig, AcceptedValues) {
  test::ScratchProject project("partial_app");
  for (const ConfigUpdate& update :
       {ConfigUpdate{.versionName = "1"}, ConfigUpdate{.versionName = "1.2.3.4"},
        ConfigUpdate{.androidApplicationId = "com.example.my_app"}, ConfigUpdate{.iosBundleId = "com.example-app"},
        ConfigUpdate{.macosBundleId = "1abc.def"}, ConfigUpdate{.windowsBinaryName = "my-app_2"},
        ConfigUpdate{.appName = "   "}, ConfigUpdate{.buildNumber = "7"}, ConfigUpdate{}}) {
    EXPECT_TRUE(save_project_config(project.path(), update).has_value());
  }
}

TEST(SaveProjectConfig, PubspecVersionLine) {
  struct Case {
    // An empty expected text marks an update that must be refused.
    std::string pubspec;
    ConfigUpdate update;
    std::string expected;
  };
  // Without a new build number the old one is carried over, so 1.0.0+7 becomes 2.0.0+7; where
  // there was none, 1 is used. Quotes and a note behind the version are dropped with the old
  // value. A missing version goes in after the top-level name line, and the indented version under
  // flutter is not mistaken for it. With no top-level name there is no place to insert, and the
  // file stays the same.
  const Case cases[] = {
      {"name: a\nversion: 1.0.0+7 # note\n", {.versionName = "2.0.0"}, "name: a\nversion: 2.0.0+7\n"},
      {"name: a\nversion: 1.0.0+7\n", {.versionName = "2.0.0", .buildNumber = "8"}, "name: a\nversion: 2.0.0+8\n"},
      {"name: a\nversion: \"1.0.0+7\"\n", {.versionName = "2.0.0"}, "name: a\nversion: 2.0.0+7\n"},
      {"name: a\r\nversion: 1.0.0\r\nx: 1\r\n", {.versionName = "2.0.0"}, "name: a\r\nversion: 2.0.0+1\r\nx: 1\r\n"},
      {"name: a\nflutter:\n  version: 9\n",
       {.versionName = "2.0.0"},
       "name: a\nversion: 2.0.0+1\nflutter:\n  version: 9\n"},
      {"flutter:\n  name: a\n", {.versionName = "2.0.0"}, "flutter:\n  name: a\n"},
      {"name: a\nversion: 1.0.0+1\n", {.versionName = "1.0.0", .buildNumber = "$1"}, ""},
  };
  for (const auto& c : cases) {
    test::ScratchProject project;
    project.write("pubspec.yaml", c.pubspec);
    const auto changes = save_project_config(project.path(), c.update);
    if (c.expected.empty()) {
      EXPECT_FALSE(changes);  // "$1" is no build number
      continue;
    }
    EXPECT_EQ(project.read("pubspec.yaml"), c.expected) << c.pubspec;
  }
}

TEST(SaveProjectConfig, InfoPlistWithoutDisplayName) {
  test::ScratchProject project;
  project.write("pubspec.yaml", "name: a\n");
  // The project file may be empty: the display name is written to Info.plist and does not depend
  // on a bundle id being found.
  project.write("ios/Runner.xcodeproj/project.pbxproj", "");
  project.write("ios/Runner/Info.plist", "<plist>\n<dict>\n\t<key>A</key>\n</dict>\n</plist>\n");
  EXPECT_EQ(save_ok(project, {.appName = "A&B"}), Changes{"iOS 显示名称 → ios/Runner/Info.plist"});
  // The missing key and its value go in directly after the opening dict tag, ahead of the existing
  // keys, with the ampersand written as an entity.
  EXPECT_EQ(project.read("ios/Runner/Info.plist"),
            "<plist>\n<dict>\n\t<key>CFBundleDisplayName</key>\n\t<string>A&amp;B</string>\n\t<key>A</key>\n</dict>\n</"
            "plist>\n");
}

// CRLF files, a BOM and files that are not UTF-8: edited where the pattern
// lands, every other byte kept, unreadable files skipped.
TEST(SaveProjectConfig, OddEncodingsKeepUneditedBytes) {
  test::ScratchProject project;
  // The first three bytes are the UTF-8 byte order mark. A C++ hex escape runs on for as long as
  // hex digits follow, so text beginning with a to f could not stand directly behind \xBF; "name"
  // can.
  project.write("pubspec.yaml", "\xEF\xBB\xBFname: a\r\nversion: 1.0.0+1\r\n");
  project.write("android/app/build.gradle.kts", "android {\r\n    applicationId = \"a.b\"\r\n}\r\n");
  // The byte 0xFF does not occur in valid UTF-8, which makes this manifest unreadable as text.
  project.write("android/app/src/main/AndroidManifest.xml", "<application android:label=\"x\xff\">");
  project.write("ios/Runner.xcodeproj/project.pbxproj", "\t\tPRODUCT_BUNDLE_IDENTIFIER = a.b;\r\n");
  project.write("windows/CMakeLists.txt", "\xEF\xBB\xBFset(BINARY_NAME \"a\")\r\n");
  project.write("windows/runner/main.cpp", "  if (!window.Create(L\"a\", origin, size)) {\r\n");
  const auto changes = save_ok(project, {.appName = "Nouvel été",
                                         .versionName = "1.1.0",
                                         .androidApplicationId = "c.d",
                                         .iosTeamId = "AB12CD34EF",
                                         .windowsBinaryName = "b"});
  // Five fields are given, but the app name reaches just the window title and the team id reaches
  // nothing. The unreadable manifest is passed over without a line or an error.
  EXPECT_EQ(changes,
            (Changes{"版本号 → pubspec.yaml", "安卓包名 → android/app/build.gradle.kts",
                     "Windows 窗口标题 → windows/runner/main.cpp", "Windows 可执行文件名 → windows/CMakeLists.txt"}));
  EXPECT_EQ(project.read("pubspec.yaml"), "\xEF\xBB\xBFname: a\r\nversion: 1.1.0+1\r\n");
  EXPECT_EQ(project.read("android/app/build.gradle.kts"), "android {\r\n    applicationId = \"c.d\"\r\n}\r\n");
  EXPECT_EQ(project.read("android/app/src/main/AndroidManifest.xml"), "<application android:label=\"x\xff\">");
  // A CRLF pbxproj gets no team line (its bundle lines never end at a LF).
  EXPECT_EQ(project.read("ios/Runner.xcodeproj/project.pbxproj"), "\t\tPRODUCT_BUNDLE_IDENTIFIER = a.b;\r\n");
  EXPECT_EQ(project.read("windows/CMakeLists.txt"), "\xEF\xBB\xBFset(BINARY_NAME \"b\")\r\n");
  EXPECT_EQ(project.read("windows/runner/main.cpp"),
            "  if (!window.Create(L\"Nouvel \\u00e9t\\u00e9\", origin, size)) {\r\n");
}

TEST(SaveProjectConfig, TeamIdReplacesOrInserts) {
  struct Case {
    std::string pbxproj, expected;
  };
  // In the first row one existing setting, though empty, is enough for the value to be replaced
  // there and for no line to be inserted before the two bundle ids. The second row shows that a
  // quoted and a bare value are both replaced, not just the first one found.
  const Case cases[] = {
      {"a\n\t\tDEVELOPMENT_TEAM = \"\";\n\t\tPRODUCT_BUNDLE_IDENTIFIER = x.y;\n\t\tPRODUCT_BUNDLE_IDENTIFIER = x.y;\n",
       "a\n\t\tDEVELOPMENT_TEAM = AB12CD34EF;\n\t\tPRODUCT_BUNDLE_IDENTIFIER = x.y;\n\t\tPRODUCT_BUNDLE_IDENTIFIER = "
       "x.y;\n"},
      {"\t\tDEVELOPMENT_TEAM = \"ZZ\";\n\t\tDEVELOPMENT_TEAM = ZZ;\n",
       "\t\tDEVELOPMENT_TEAM = AB12CD34EF;\n\t\tDEVELOPMENT_TEAM = AB12CD34EF;\n"},
  };
  for (const auto& c : cases) {
    test::ScratchProject project;
    project.write("pubspec.yaml", "name: a\n");
    project.write("ios/Runner.xcodeproj/project.pbxproj", c.pbxproj);
    save_ok(project, {.iosTeamId = "AB12CD34EF"});
    EXPECT_EQ(project.read("ios/Runner.xcodeproj/project.pbxproj"), c.expected);
  }
}

TEST(SaveProjectConfig, MacosTestHostOnlyWhenTheNameChanges) {
  // Saving the app name also touches the other platforms, so the lines are narrowed down to those
  // that start with macOS.
  const auto macos_lines = [](const Changes& changes) {
    Changes out;
    for (const auto& line : changes) {
      if (line.starts_with("macOS")) out.push_back(line);
    }
    return out;
  };
  test::ScratchProject project("kotlin_app");
  EXPECT_EQ(macos_lines(save_ok(project, {.appName = "kotlin_app"})), Changes{});
  // Written without blanks, the same name is still rewritten and reported.
  project.write("macos/Runner/Configs/AppInfo.xcconfig", "PRODUCT_NAME=kotlin_app\n");
  // The file's spelling changes but the name does not, so there is no line for the test host.
  EXPECT_EQ(macos_lines(save_ok(project, {.appName = "kotlin_app"})),
            Changes{"macOS 应用名 → macos/Runner/Configs/AppInfo.xcconfig"});
}

// A cloned project may carry links. A save refuses, with its write message,
// a file whose path leads out of the project through a link (the file's own
// or a folder's on the way), before it writes anything: the files edited
// before the refused one (pubspec.yaml, the Android files; Runner.rc edited
// several times) keep their bytes too, and nothing outside changes. The
// message shows the path with the system's separators.
TEST(SaveProjectConfig, LinksLeadingOutOfTheProjectRefuseTheWholeSave) {
  // Creating links may be impossible on the machine; the test is then skipped with the reason
  // instead of failing.
  if (const auto& why = test::links_unavailable()) GTEST_SKIP() << *why;
  struct Case {
    const char* moved_out;  // this file or folder is moved outside, a link left in its place
    ConfigUpdate update;
    const char* refused;  // the file the message names
  };
  // Where several files are affected, the message names the first one in the order of editing:
  // Info.plist for ios, main.cpp for windows. The row with a null has to succeed: it moves
  // ios/Runner, while the bundle id lives in ios/Runner.xcodeproj, so nothing is written through
  // the link. Its company name has no effect on that folder either.
  const std::vector<Case> cases{
      {"pubspec.yaml", {.versionName = "2.0.0"}, "pubspec.yaml"},
      {"android/app/build.gradle",
       {.versionName = "2.0.0", .androidApplicationId = "com.acme.shop"},
       "android/app/build.gradle"},
      {"android/app/src/main/res/values", {.appName = "Shop"}, "android/app/src/main/res/values/strings.xml"},
      {"ios/Runner", {.iosBundleId = "com.acme.shop", .companyName = "Acme"}, nullptr},
      {"ios",
       {.appName = "Shop", .versionName = "2.0.0", .androidApplicationId = "com.acme.shop"},
       "ios/Runner/Info.plist"},
      {"windows",
       {.appName = "Shop", .versionName = "2.0.0", .companyName = "Acme", .copyright = "© Acme"},
       "windows/runner/main.cpp"},
      {"windows/runner/Runner.rc",
       {.versionName = "2.0.0", .companyName = "Acme", .copyright = "© Acme"},
       "windows/runner/Runner.rc"},
  };
  for (const Case& c : cases) {
    test::ScratchProject project("groovy_app");
    project.move_outside(c.moved_out);
    // Both snapshots are taken after the move, so that the move itself does not count as a change.
    const auto outside_before = test::tree_files(project.outside());
    const auto before = project.files();
    const auto saved = save_project_config(project.path(), c.update);
    if (c.refused == nullptr) {
      EXPECT_TRUE(saved) << c.moved_out << ": " << saved.error();
    } else {
      ASSERT_FALSE(saved) << c.moved_out;
      EXPECT_EQ(saved.error(), "写入失败 " + project.path_of(c.refused) + ": 路径指向项目文件夹之外");
      EXPECT_EQ(changed_files(before, project.files()), std::vector<std::string>{}) << c.moved_out;
    }
    // Checked for the successful row as well: whatever the outcome, the moved files must keep
    // their bytes.
    EXPECT_EQ(changed_files(outside_before, test::tree_files(project.outside())), std::vector<std::string>{})
        << c.moved_out;
  }
}

// A link that stays inside the project is followed: the file it points to
// gets the change and the link stays a link.
TEST(SaveProjectConfig, LinksStayingInsideAreFollowed) {
  if (const auto& why = test::links_unavailable()) GTEST_SKIP() << *why;
  test::ScratchProject project("groovy_app");
  // move_inside returns the new location, which lets the checks below read the real file and not
  // go through the link.
  const auto pubspec = project.move_inside("pubspec.yaml");
  const auto values = project.move_inside("android/app/src/main/res/values");
  save_ok(project, {.appName = "Shop", .versionName = "2.0.0"});
  EXPECT_NE(test::read_bytes(pubspec).find("version: 2.0.0+"), std::string::npos);
  EXPECT_NE(test::read_bytes(values / "strings.xml").find(">Shop</string>"), std::string::npos);
  // Replacing the path itself with a new file would leave the right text but lose the link, so the
  // link is checked separately.
  EXPECT_TRUE(test::links_to(project.root() / "pubspec.yaml", pubspec));
  EXPECT_TRUE(test::links_to(project.root() / "android/app/src/main/res/values", values));
}

// Two saves of one project at once (two instances, or the window and
// ks-builder-invoke), each editing Runner.rc: both edits are in the file.
TEST(SaveProjectConfig, TwoSavesAtOnceKeepBothEdits) {
  test::ScratchProject project("kotlin_app");
  // Whether two saves overlap depends on timing, so the race is tried twenty times. Each round has
  // new texts, and what an earlier round left in the file cannot pass for this one's.
  for (int round = 0; round < 20; ++round) {
    const std::string company = "Company " + std::to_string(round);
    const std::string copyright = "Copyright " + std::to_string(round);
    test::StartGate gate;
    // Each thread waits at the gate, so the saves start as close together as possible. Without a
    // lock both could read the same Runner.rc, and the later write would then drop the other's
    // edit.
    const auto save = [&](const ConfigUpdate& update) {
      gate.wait();
      return save_project_config(project.path(), update);
    };
    test::OnThread first([&] { return save(ConfigUpdate{.companyName = company}); });
    test::OnThread second([&] { return save(ConfigUpdate{.copyright = copyright}); });
    gate.open();
    const auto first_saved = first.result();
    const auto second_saved = second.result();
    // The results have two layers: the outer one tells whether the thread delivered an answer, the
    // inner one whether its save succeeded. The outer has to be checked before the inner is read.
    ASSERT_TRUE(first_saved && second_saved) << "a save did not return";
    ASSERT_TRUE(*first_saved) << first_saved->error();
    ASSERT_TRUE(*second_saved) << second_saved->error();
    const std::string rc = project.read("windows/runner/Runner.rc");
    ASSERT_NE(rc.find(company), std::string::npos) << "round " << round;
    ASSERT_NE(rc.find(copyright), std::string::npos) << "round " << round;
  }
}

// Runner.rc cannot be replaced (a full disk would do the same): the reply is
// the write message, the files written before it keep their new text and
// the later ones are not written. Being read-only stops the write on
// Linux (even for root) and on Windows; a reader that holds the file open
// without delete sharing stops it on Windows also under Wine, which replaces
// read-only files.
TEST(SaveProjectConfig, WriteFailureStopsWithItsMessage) {
  test::ScratchProject project("kotlin_app");
  const auto rc = project.root() / "windows/runner/Runner.rc";
  const auto all_write =
      std::filesystem::perms::owner_write | std::filesystem::perms::group_write | std::filesystem::perms::others_write;
  std::filesystem::permissions(rc, all_write, std::filesystem::perm_options::remove);
  std::optional<std::ifstream> reader(rc);
  // The update spans the order of writing: the version goes to pubspec.yaml before Runner.rc, the
  // company name to Runner.rc itself, and the binary name to CMakeLists.txt after it.
  const auto saved =
      save_project_config(project.path(), {.versionName = "9.9.9", .windowsBinaryName = "b", .companyName = "Co"});
  // The file is closed and made writable again before the first assertion. An assertion that fails
  // leaves the test at once, and the files could then not be read or removed normally.
  reader.reset();
  std::filesystem::permissions(rc, std::filesystem::perms::owner_write, std::filesystem::perm_options::add);
  ASSERT_FALSE(saved);
  EXPECT_TRUE(saved.error().starts_with("写入失败 " + project.path_of("windows/runner/Runner.rc") + ": "))
      << saved.error();
  // The earlier file keeps its new version, with the old build number 1. This differs from a link
  // leading outside, which is found before anything is written.
  EXPECT_NE(project.read("pubspec.yaml").find("version: 9.9.9+1"), std::string::npos);
  EXPECT_NE(project.read("windows/runner/Runner.rc").find("\"com.example\""), std::string::npos);
  EXPECT_NE(project.read("windows/CMakeLists.txt").find("set(BINARY_NAME \"kotlin_app\")"), std::string::npos);
}

}  // namespace
}  // namespace ks
