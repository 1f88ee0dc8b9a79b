/*
 * Checks what load_project reads from a project folder on disk, and the two narrower readers,
 * read_pubspec and read_key_properties, called on their own. A test either opens a named
 * ready-made project or writes a few files into an empty scratch folder, loads it through load_ok
 * and compares fields of the resulting ProjectInfo. Platform records and the icon are optional, so
 * a test has to put the right files in place before it looks inside one. Several tests change a
 * file and load the same folder again, which works only while loading reads the disk afresh and
 * keeps nothing between calls.
 */
#include "project/project_model.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "support/scratch_project.h"
#include "util/json.h"

namespace ks {
namespace {

// A failed load is recorded as a test failure but does not stop the test: the caller gets a
// default ProjectInfo, whose optional records may be empty. That is why callers assert on a record
// before using it. The streamed error() is evaluated only when the check fails, so it is not
// called on a result that holds a value.
ProjectInfo load_ok(const std::string& path) {
  auto info = load_project(path);
  EXPECT_TRUE(info.has_value()) << info.error();
  return info.value_or(ProjectInfo{});
}

// Projects as `flutter create` writes them, every platform, read whole: an
// older template with its icon and the current one without.
TEST(LoadProject, TemplateProjectsWhole) {
  struct Case {
    std::string name, camel_name, display_name, year;
    bool has_icon;
  };
  const Case cases[] = {
      {"kotlin_app", "kotlinApp", "Kotlin App", "2024", true},
      {"current_app", "currentApp", "Current App", "2025", false},
  };
  for (const Case& c : cases) {
    const test::ScratchProject project(c.name);
    Json json = write_value(load_ok(project.path()));
    // The image data is checked by its beginning only and then replaced by a fixed word, so that
    // the expected text below need not carry a whole picture. A project without an icon is left
    // alone, and its null is compared as it stands. The assertion on is_string comes first because
    // get<std::string>() throws on a value of another type.
    if (c.has_icon) {
      ASSERT_TRUE(json["icon"].is_string()) << c.name;
      EXPECT_TRUE(json["icon"].get<std::string>().starts_with("data:image/png;base64,iVBORw0KGgo")) << c.name;
      json["icon"] = "icon";
    }
    const std::string& n = c.name;
    const std::string bundle_id = "com.example." + c.camel_name;
    const std::string copyright = c.year + " com.example. All rights reserved.";
    // Comparing the whole text also fixes the order of the fields and of the platforms, and fails
    // on a field that was added or lost, so a change to the written form of ProjectInfo has to be
    // made here too. The path is passed through to_compact_json to get its quotes and escapes,
    // which Windows backslashes need. The appName is the Android label, kotlin_app, although iOS
    // shows "Kotlin App".
    EXPECT_EQ(
        to_compact_json(json),
        R"({"path":)" + to_compact_json(Json(project.path())) + R"(,"pubName":")" + n +
            R"(","description":"A new Flutter project.","versionName":"1.0.0",)"
            R"("buildNumber":"1","appName":")" +
            n +
            R"(","platforms":["android","ios","macos","windows","linux","web"],)"
            R"("android":{"applicationId":"com.example.)" +
            n + R"(","namespace":"com.example.)" + n + R"(","label":")" + n +
            R"(","gradleFile":"android/app/build.gradle.kts","kotlinDsl":true,"adaptiveIcon":false,)"
            R"("signing":{"keyPropertiesFile":"android/key.properties","keyProperties":false,"gradlePatched":false,"debugFallback":false,"storeFile":"","storeFileExists":false,"keyAlias":""}},)"
            R"("ios":{"bundleId":")" +
            bundle_id + R"(","displayName":")" + c.display_name + R"(","teamId":""},"macos":{"bundleId":")" +
            bundle_id + R"(","productName":")" + n + R"(","copyright":"Copyright © )" + copyright +
            R"("},)"
            R"("windows":{"binaryName":")" +
            n + R"(","windowTitle":")" + n + R"(","productName":")" + n +
            R"(","companyName":"com.example","copyright":"Copyright (C) )" + copyright +
            R"("},)"
            R"("icon":)" +
            (c.has_icon ? R"("icon")" : "null") +
            R"(,"fieldPlaces":[)"
            R"({"field":"appName","place":"安卓应用名","value":")" +
            n +
            R"("},)"
            R"({"field":"appName","place":"iOS 显示名称","value":")" +
            c.display_name +
            R"("},)"
            R"({"field":"appName","place":"macOS 应用名","value":")" +
            n +
            R"("},)"
            R"({"field":"copyright","place":"macOS 版权","value":"Copyright © )" +
            copyright +
            R"("},)"
            R"({"field":"appName","place":"Windows 窗口标题","value":")" +
            n +
            R"("},)"
            R"({"field":"appName","place":"Windows 产品名（ProductName、FileDescription）","value":")" +
            n +
            R"("},)"
            R"({"field":"copyright","place":"Windows 版权","value":"Copyright (C) )" +
            copyright +
            R"("},)"
            R"({"field":"windowsBinaryName","place":"Windows 可执行文件名","value":")" +
            n +
            R"("},)"
            R"({"field":"windowsBinaryName","place":"Windows 文件信息","value":")" +
            n +
            R"("}],)"
            R"("namesFromBuildSettings":[]})")
        << c.name;
  }
}

TEST(LoadProject, GroovyProjectWithStringLabelAndSigning) {
  const test::ScratchProject project("groovy_app");
  const ProjectInfo info = load_ok(project.path());
  ASSERT_TRUE(info.android);
  EXPECT_EQ(info.android->applicationId, "com.example.groovy_app");
  EXPECT_EQ(info.android->label, "Groovy & Friends");
  EXPECT_EQ(info.appName, "Groovy & Friends");
  EXPECT_EQ(info.android->gradleFile, "android/app/build.gradle");
  EXPECT_FALSE(info.android->kotlinDsl);
  // Here the properties file exists and the Gradle file uses it, so both flags are true. They are
  // separate facts: the fallback test further down has gradlePatched true with keyProperties
  // false.
  const AndroidSigning& signing = info.android->signing;
  EXPECT_TRUE(signing.keyProperties);
  EXPECT_TRUE(signing.gradlePatched);
  EXPECT_EQ(signing.keyAlias, "upload");
  // The store file comes back as a full path under android/app. It is compared as a path and not
  // as text.
  EXPECT_TRUE(test::same_path(signing.storeFile, project.root() / "android/app/upload-keystore.jks"))
      << signing.storeFile;
  EXPECT_TRUE(signing.storeFileExists);
}

// The Icons page keeps an adaptive launcher icon the project has.
TEST(LoadProject, ReadsWhetherTheLauncherIconIsAdaptive) {
  test::ScratchProject project("kotlin_app");
  EXPECT_FALSE(load_ok(project.path()).android->adaptiveIcon);
  // The same project is loaded before and after this one file is added, so the flag can change
  // only because of it.
  project.write("android/app/src/main/res/mipmap-anydpi-v26/ic_launcher.xml",
                "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                "<adaptive-icon xmlns:android=\"http://schemas.android.com/apk/res/android\">\n"
                "    <background android:drawable=\"@color/ic_launcher_background\"/>\n"
                "    <foreground android:drawable=\"@mipmap/ic_launcher_foreground\"/>\n"
                "    <monochrome android:drawable=\"@mipmap/ic_launcher_monochrome\"/>\n"
                "</adaptive-icon>\n");
  EXPECT_TRUE(load_ok(project.path()).android->adaptiveIcon);
}

// An extension's bundle id is usually the application's id with a further part, so both stand in
// one Xcode project file. The rules for choosing between them are tried one by one in
// IosBundleIdSkipsTestAndExtensionIds.
TEST(LoadProject, ExtensionTargetDoesNotTakeTheApplicationsBundleId) {
  const test::ScratchProject project("share_app");
  const ProjectInfo info = load_ok(project.path());
  ASSERT_TRUE(info.ios);
  EXPECT_EQ(info.ios->bundleId, "com.example.shareApp");
}

// The platforms list and the records answer different questions: ios and windows are listed
// because of their folders, yet have no record, while macos has neither. Code that uses a record
// must test the record itself and not the list. The pubspec fields and the icon are still read
// when records are absent.
TEST(LoadProject, PlatformFoldersWithoutTheirKeyFilesHaveNoRecord) {
  const test::ScratchProject project("partial_app");
  const ProjectInfo info = load_ok(project.path());
  EXPECT_EQ(info.platforms, (std::vector<std::string>{"android", "ios", "windows", "web"}));
  EXPECT_TRUE(info.android);
  EXPECT_FALSE(info.ios);
  EXPECT_FALSE(info.macos);
  EXPECT_FALSE(info.windows);
  EXPECT_EQ(info.description, "Partial platforms");
  EXPECT_EQ(info.versionName, "2.3.4");
  EXPECT_EQ(info.buildNumber, "1");
  ASSERT_TRUE(info.icon);
  EXPECT_TRUE(info.icon->starts_with("data:image/png;base64,"));
}

TEST(LoadProject, NotAFlutterProject) {
  test::ScratchProject scratch;
  EXPECT_EQ(load_project(scratch.path()).error(), kNotFlutterProjectMessage);
  EXPECT_EQ(load_project(scratch.path() + "/missing").error(), kNotFlutterProjectMessage);
  // A folder named pubspec.yaml exists but cannot be read as a file, so a bare test for existence
  // would take this for a project. It must give the same message as an empty folder and a missing
  // one.
  std::filesystem::create_directories(scratch.root() / "pubspec.yaml");
  EXPECT_EQ(load_project(scratch.path()).error(), kNotFlutterProjectMessage);
}

TEST(LoadProject, PubspecThatIsNotUtf8) {
  test::ScratchProject scratch;
  // The byte 0xFF occurs nowhere in valid UTF-8. For the pubspec this fails the load, with a
  // message that names the file; the platform files in OddEncodings merely read as empty. The
  // reason after the colon is left open by the check.
  scratch.write("pubspec.yaml", "name: a\xff\n");
  const auto info = load_project(scratch.path());
  ASSERT_FALSE(info);
  EXPECT_TRUE(info.error().starts_with("读取失败 " + scratch.path_of("pubspec.yaml") + ": ")) << info.error();
}

TEST(LoadProject, PubspecFields) {
  struct Case {
    std::string pubspec, name, description, version_name, build_number;
  };
  // The version is split at its first plus sign: 1.0.0+1+2 gives 1.0.0 and 1+2. Without a plus the
  // build number is 1, but a plus with nothing after it gives an empty one, and no version line at
  // all gives 1.0.0 and 1. One pair of outer quotes is taken off and what is inside stays, so
  // "'both' " keeps its single quotes and its last space. An indented name belongs to another key
  // and is not the package's.
  const Case cases[] = {
      {"name: a\nversion: 2.3.4+7\n", "a", "", "2.3.4", "7"},
      {"name: a\nversion: 2.3.4\n", "a", "", "2.3.4", "1"},
      {"name: a\nversion: 2.3.4+\n", "a", "", "2.3.4", ""},
      {"name: a\nversion: 1.0.0+1+2\n", "a", "", "1.0.0", "1+2"},
      {"name: a\nversion: 1.2.0+3 # comment\n", "a", "", "1.2.0", "3"},
      {"name: a\n", "a", "", "1.0.0", "1"},
      {"name: a\r\ndescription: 'quoted'\r\nversion: 1.0.0+4\r\n", "a", "quoted", "1.0.0", "4"},
      {"name: \"q\"\ndescription: \"'both' \"\n", "q", "both' ", "1.0.0", "1"},
      {"name: 'shop_app'\nversion: \"2.3.4+56\"\n", "shop_app", "", "2.3.4", "56"},
      {"name: shop_app\nversion: '2.3.4+56' # released\n", "shop_app", "", "2.3.4", "56"},
      {"dependencies:\n  name: nested\n", "", "", "1.0.0", "1"},
  };
  for (const auto& c : cases) {
    test::ScratchProject scratch;
    scratch.write("pubspec.yaml", c.pubspec);
    const ProjectInfo info = load_ok(scratch.path());
    EXPECT_EQ(info.pubName, c.name) << c.pubspec;
    EXPECT_EQ(info.description, c.description) << c.pubspec;
    EXPECT_EQ(info.versionName, c.version_name) << c.pubspec;
    EXPECT_EQ(info.buildNumber, c.build_number) << c.pubspec;
    const auto read = read_pubspec(scratch.root());  // what the build names its outputs from
    ASSERT_TRUE(read) << read.error();
    // Both readers must agree on the same text, or the build would name its outputs by other
    // values than the project shows. std::tie compares the three strings by reference, in one
    // check.
    EXPECT_EQ(std::tie(read->name, read->versionName, read->buildNumber),
              std::tie(c.name, c.version_name, c.build_number))
        << c.pubspec;
    // These projects have no platform folder to offer a name, so the application name falls back
    // to the pubspec's, even where that is empty.
    EXPECT_EQ(info.appName, c.name) << c.pubspec;
  }
}

TEST(LoadProject, AndroidLabel) {
  struct Case {
    std::string manifest_label, strings, label;
  };
  const std::string resources = "<resources>\n";
  // A literal label only has its XML entities decoded, while a @string reference is looked up in
  // strings.xml. There the text is unescaped twice: \&quot; first becomes \" and then a plain
  // quote. A reference to a name that is not there gives an empty label and not the reference
  // itself. In the last row the dot of a.b must match only a dot, or aXb, which comes first, would
  // be taken.
  const Case cases[] = {
      {"A &amp; B &lt;x&gt;", "", "A & B <x>"},
      {"@string/app_name", resources + "<string name=\"app_name\" translatable=\"false\">A &amp; B</string>", "A & B"},
      {"@string/app_name", resources + "<string name=\"app_name\">Tom\\'s \\&quot;App\\&quot;</string>",
       "Tom's \"App\""},
      {"@string/app_name", resources + "<string name=\"other\">x</string>", ""},
      {"@string/app_name", resources + "<string translatable=\"false\" name=\"app_name\">x</string>", ""},
      {"@string/a.b", resources + "<string name=\"aXb\">wrong</string><string name=\"a.b\">right</string>", "right"},
  };
  for (const auto& c : cases) {
    test::ScratchProject scratch;
    scratch.write("pubspec.yaml", "name: pub\n");
    // The empty Gradle file is needed for the Android record to exist; a manifest alone gives
    // none, as the end of the next test shows.
    scratch.write("android/app/build.gradle", "");
    scratch.write("android/app/src/main/AndroidManifest.xml",
                  "<manifest>\n  <application\n    android:label=\"" + c.manifest_label + "\">\n");
    if (!c.strings.empty()) scratch.write("android/app/src/main/res/values/strings.xml", c.strings);
    const ProjectInfo info = load_ok(scratch.path());
    ASSERT_TRUE(info.android);
    EXPECT_EQ(info.android->label, c.label) << c.manifest_label << " / " << c.strings;
  }
}

TEST(LoadProject, GradleFileChoiceAndSigningPatch) {
  // A dash means that the file is not written at all, which is different from an empty file.
  struct Case {
    std::string kts, groovy;
    bool kotlin, patched;
  };
  const std::string uses_file = "def f = rootProject.file('key.properties')\n";
  // When both files exist the Kotlin one is read, so the second row gives true for kotlinDsl.
  // Signing counts as patched only when the script both mentions key.properties and assigns the
  // release signing config: the last row has the assignment without the file and gives false.
  const Case cases[] = {
      {"-", "applicationId 'a.b'\n", false, false},
      {"applicationId = \"a.b\"\n", "applicationId 'x.y'\n", true, false},
      {uses_file + "signingConfig = signingConfigs.getByName(\"release\")\n", "-", true, true},
      {"-", uses_file + "signingConfig signingConfigs.release\n", false, true},
      {"signingConfig = signingConfigs.getByName(\"release\")\n", "-", true, false},
  };
  for (const auto& c : cases) {
    test::ScratchProject scratch;
    scratch.write("pubspec.yaml", "name: pub\n");
    if (c.kts != "-") scratch.write("android/app/build.gradle.kts", c.kts);
    if (c.groovy != "-") scratch.write("android/app/build.gradle", c.groovy);
    const ProjectInfo info = load_ok(scratch.path());
    ASSERT_TRUE(info.android);
    EXPECT_EQ(info.android->kotlinDsl, c.kotlin) << c.kts << c.groovy;
    EXPECT_EQ(info.android->signing.gradlePatched, c.patched) << c.kts << c.groovy;
  }
  test::ScratchProject no_gradle;
  no_gradle.write("pubspec.yaml", "name: pub\n");
  no_gradle.write("android/app/src/main/AndroidManifest.xml", "<application android:label=\"x\">");
  EXPECT_FALSE(load_ok(no_gradle.path()).android);
}

// Release signing that Gradle takes only while the properties file exists,
// with the debug key otherwise, as projects write it in either DSL; a
// release signing assigned whatever the file (or on another condition) has
// no such fallback. Without the file, the first sign with the debug key and
// the others fail.
TEST(LoadProject, ReleaseSigningThatFallsBackToTheDebugKey) {
  struct Case {
    const char* name;
    bool debug_fallback;
  };
  const Case cases[] = {
      {"groovy_if_exists", true},
      {"groovy_choice", true},
      {"kotlin_if_exists", true},
      {"kotlin_if_expression", true},
      {"kotlin_if_expression_one_line", true},
      {"groovy_always", false},
      {"kotlin_always", false},
      {"groovy_if_ci", false},
  };
  for (const Case& c : cases) {
    // The checks below do not print the case, and neither does load_ok, so the trace is what names
    // the folder when one of them fails.
    SCOPED_TRACE(c.name);
    const auto folder = test::fixtures_dir() / "signing" / "release_fallback" / c.name;
    // The fixture's own file name decides which DSL the case is in, and the loader must come to
    // the same answer. The file keeps that name when it is copied into the project.
    const bool kotlin = std::filesystem::exists(folder / "build.gradle.kts");
    const std::string gradle = kotlin ? "build.gradle.kts" : "build.gradle";
    test::ScratchProject scratch;
    scratch.write("pubspec.yaml", "name: player\n");
    scratch.write("android/app/" + gradle, test::read_bytes(folder / gradle));
    const ProjectInfo info = load_ok(scratch.path());
    ASSERT_TRUE(info.android);
    EXPECT_EQ(info.android->kotlinDsl, kotlin);
    EXPECT_TRUE(info.android->signing.gradlePatched);
    // No properties file is written here, so gradlePatched and debugFallback must come from the
    // Gradle text alone.
    EXPECT_FALSE(info.android->signing.keyProperties);
    EXPECT_EQ(info.android->signing.debugFallback, c.debug_fallback);
  }
}

TEST(ReadKeyProperties, LinesAndEscapes) {
  test::ScratchProject scratch;
  // Spaces around the key and the value are dropped, a line without an equals sign is skipped, an
  // empty key is kept and the later of two equal keys wins. In the storeFile line the file holds
  // three backslashes before u5f20: the first two make one backslash and the third begins the
  // character escape. The two halves of the emoji are a surrogate pair and must be joined into one
  // character.
  scratch.write("android/key.properties",
                "# comment\r\n"
                "  storePassword = p\\\\w  \r\n"
                "no equals sign\n"
                "\n"
                "keyAlias=first\n"
                "keyAlias=second\n"
                "=empty key\n"
                "storeFile=C:\\\\Users\\\\\\u5f20\\u4e09/upload.jks\n"
                "emoji=\\ud83d\\ude00\n");
  const auto map = read_key_properties(scratch.root());
  ASSERT_TRUE(map);
  EXPECT_EQ(*map, (KeyPropertiesMap{{"", "empty key"},
                                    {"emoji", "😀"},
                                    {"keyAlias", "second"},
                                    {"storeFile", "C:\\Users\\张三/upload.jks"},
                                    {"storePassword", "p\\w"}}));
  // A project without the properties file gives no map at all, so a caller can tell it from a file
  // with no entries.
  test::ScratchProject none;
  EXPECT_FALSE(read_key_properties(none.root()));
}

TEST(LoadProject, StoreFileResolution) {
  struct Case {
    std::string properties;
    std::filesystem::path store_file;
    bool exists;
  };
  test::ScratchProject scratch;
  const auto absolute = scratch.root() / "keys/abs.jks";
  scratch.write("keys/abs.jks", "k");
  scratch.write("android/app/keys/rel.jks", "k");
  // Names beyond ASCII are read as UTF-8 on every system.
  scratch.write("android/app/签名/上传.jks", "k");
  const auto chinese_absolute = scratch.root() / path_from_text("密钥/发布.jks").value();
  scratch.write("密钥/发布.jks", "k");
  std::string chinese_absolute_text = display_path(chinese_absolute);
  // A backslash begins an escape in a properties file, so a Windows path written as it stands
  // would be read back changed. The other absolute path avoids this through generic_string().
  std::ranges::replace(chinese_absolute_text, '\\', '/');
  // A relative store file is resolved against android/app and not against android, where
  // key.properties itself lies. A file that does not exist still gives its full path, with exists
  // false, so that the two can be told apart from a missing storeFile entry, which gives an empty
  // path.
  const Case cases[] = {
      {"keyAlias=a\n", "", false},
      {"storeFile=keys/rel.jks\n", scratch.root() / "android/app/keys/rel.jks", true},
      {"storeFile=missing.jks\n", scratch.root() / "android/app/missing.jks", false},
      {"storeFile=" + absolute.generic_string() + "\n", absolute, true},
      {"storeFile=签名/上传.jks\n", scratch.root() / "android/app" / path_from_text("签名/上传.jks").value(), true},
      {"storeFile=" + chinese_absolute_text + "\n", chinese_absolute, true},
  };
  scratch.write("pubspec.yaml", "name: pub\n");
  scratch.write("android/app/build.gradle", "");
  // One project serves all the cases: key.properties is overwritten each time, while the key files
  // and the Gradle file stay.
  for (const auto& c : cases) {
    scratch.write("android/key.properties", c.properties);
    const ProjectInfo info = load_ok(scratch.path());
    EXPECT_TRUE(info.android->signing.keyProperties);
    EXPECT_TRUE(test::same_path(info.android->signing.storeFile, c.store_file))
        << c.properties << info.android->signing.storeFile;
    EXPECT_EQ(info.android->signing.storeFileExists, c.exists) << c.properties;
  }
}

TEST(LoadProject, IosBundleIdSkipsTestAndExtensionIds) {
  // An id ending in RunnerTests is never the answer, even when it is the only one; the result is
  // then empty. Between unrelated ids the first in the file wins, as x.y does over a.b, but an id
  // that extends another listed one gives way to it, as a.b.Widget does to a.b. Quotes around an
  // id are dropped.
  const std::pair<std::string, std::string> cases[] = {
      {"PRODUCT_BUNDLE_IDENTIFIER = a.b.RunnerTests;\nPRODUCT_BUNDLE_IDENTIFIER = a.b;\n", "a.b"},
      {"PRODUCT_BUNDLE_IDENTIFIER = a.b.RunnerTests;\n", ""},
      {"PRODUCT_BUNDLE_IDENTIFIER = \"a.b.Widget\";\nPRODUCT_BUNDLE_IDENTIFIER = a.b;\n", "a.b"},
      {"PRODUCT_BUNDLE_IDENTIFIER = \"x.y\";\nPRODUCT_BUNDLE_IDENTIFIER = a.b;\n", "x.y"},
      // An id that another id of the file merely begins with is not the
      // application's when the test target is hosted by the first id.
      {"PRODUCT_BUNDLE_IDENTIFIER = com.acme.app;\nPRODUCT_BUNDLE_IDENTIFIER = com.acme.app.RunnerTests;\n"
       "PRODUCT_BUNDLE_IDENTIFIER = com.acme;\n",
       "com.acme.app"},
      {"PRODUCT_BUNDLE_IDENTIFIER = com.acme;\nPRODUCT_BUNDLE_IDENTIFIER = com.acme.app;\n"
       "PRODUCT_BUNDLE_IDENTIFIER = com.acme.app.RunnerTests;\n",
       "com.acme"},
      // Per-configuration ids: the one the others extend, in either order.
      {"PRODUCT_BUNDLE_IDENTIFIER = com.acme.app.dev;\nPRODUCT_BUNDLE_IDENTIFIER = com.acme.app;\n"
       "PRODUCT_BUNDLE_IDENTIFIER = com.acme.app.RunnerTests;\n",
       "com.acme.app"},
      {"PRODUCT_BUNDLE_IDENTIFIER = com.acme.app;\nPRODUCT_BUNDLE_IDENTIFIER = com.acme.app.dev;\n", "com.acme.app"},
      {"PRODUCT_BUNDLE_IDENTIFIER = com.acme.app.dev;\nPRODUCT_BUNDLE_IDENTIFIER = com.acme.app.dev.RunnerTests;\n"
       "PRODUCT_BUNDLE_IDENTIFIER = com.acme.app;\nPRODUCT_BUNDLE_IDENTIFIER = com.acme.app.RunnerTests;\n",
       "com.acme.app"},
      // An extension's id, first in the file, beside an unrelated shorter id:
      // the nearest id it extends.
      {"PRODUCT_BUNDLE_IDENTIFIER = a.b.c.Share;\nPRODUCT_BUNDLE_IDENTIFIER = a.b;\nPRODUCT_BUNDLE_IDENTIFIER = "
       "a.b.c;\n",
       "a.b.c"},
  };
  for (const auto& [pbxproj, bundle_id] : cases) {
    test::ScratchProject scratch;
    scratch.write("pubspec.yaml", "name: pub\n");
    // The team id is added to each case to show that it is read without its quotes, and also where
    // no bundle id is found: the iOS record exists all the same.
    scratch.write("ios/Runner.xcodeproj/project.pbxproj", pbxproj + "DEVELOPMENT_TEAM = \"AB12CD34EF\";\n");
    const ProjectInfo info = load_ok(scratch.path());
    ASSERT_TRUE(info.ios);
    EXPECT_EQ(info.ios->bundleId, bundle_id) << pbxproj;
    EXPECT_EQ(info.ios->teamId, "AB12CD34EF");
  }
}

// An older project with flavours: the Android label and the iOS display name
// are filled per flavour, so the name comes from the next source; the
// Windows title is read from the older CreateAndShow call; the iOS id is the
// one the per-flavour ids extend.
TEST(LoadProject, OlderFlavouredProject) {
  const test::ScratchProject project("legacy_flavor_app");
  const ProjectInfo info = load_ok(project.path());
  EXPECT_EQ(info.platforms, (std::vector<std::string>{"android", "ios", "macos", "windows", "web"}));
  EXPECT_EQ(info.versionName, "1.4.2");
  EXPECT_EQ(info.buildNumber, "17");
  ASSERT_TRUE(info.android && info.ios && info.macos && info.windows);
  EXPECT_EQ(info.android->applicationId, "com.acme.app");
  // The member has a trailing underscore because namespace is a C++ keyword; the JSON field is
  // written as "namespace". It is empty here, while the application id is still read.
  EXPECT_EQ(info.android->namespace_, "");
  // The record keeps the unresolved reference as it stands in the manifest. Only the choice of
  // appName passes it over.
  EXPECT_EQ(info.android->label, "${appName}");
  EXPECT_FALSE(info.android->kotlinDsl);
  EXPECT_EQ(info.ios->displayName, "$(FLAVOR_APP_NAME)");
  EXPECT_EQ(info.ios->bundleId, "com.acme.app");
  EXPECT_EQ(info.ios->teamId, "7Q2ZK4M9XA");
  EXPECT_EQ(info.macos->productName, "acme_app");
  EXPECT_EQ(info.windows->windowTitle, "acme_app");
  EXPECT_EQ(info.appName, "acme_app");
  // Names the flavours fill from the build settings are not places a save replaces.
  std::vector<std::string> name_places;
  for (const FieldPlace& place : info.fieldPlaces) {
    if (place.field == "appName") name_places.push_back(place.place);
  }
  EXPECT_EQ(name_places, (std::vector<std::string>{"macOS 应用名", "Windows 窗口标题",
                                                   "Windows 产品名（ProductName、FileDescription）"}));
  // They are listed apart, with the text they hold, so that the page can say so before a save.
  std::vector<std::string> from_settings;
  for (const FieldPlace& place : info.namesFromBuildSettings) from_settings.push_back(place.place + " " + place.value);
  EXPECT_EQ(from_settings, (std::vector<std::string>{"安卓应用名 ${appName}", "iOS 显示名称 $(FLAVOR_APP_NAME)"}));
}

TEST(LoadProject, XcconfigValuesWithSlashPairs) {
  test::ScratchProject scratch;
  scratch.write("pubspec.yaml", "name: pub\n");
  // In an xcconfig file two slashes begin a comment, so a value that needs them is written with an
  // empty $() between, which expands to nothing. a/$()/b must therefore read as a//b, and the
  // https address must not be cut at its slashes.
  scratch.write("macos/Runner/Configs/AppInfo.xcconfig",
                "PRODUCT_NAME = a/$()/b\nPRODUCT_COPYRIGHT = © Acme https:/$()/acme.example\n");
  const ProjectInfo info = load_ok(scratch.path());
  EXPECT_EQ(info.macos->productName, "a//b");
  EXPECT_EQ(info.macos->copyright, "© Acme https://acme.example");
}

TEST(LoadProject, AppNamePrecedence) {
  test::ScratchProject scratch;
  scratch.write("pubspec.yaml", "name: pub\n");
  scratch.write("android/app/build.gradle", "");
  // The Android label comes first in the order but is empty here, so the iOS display name is used,
  // with its entity decoded. The steps below take the sources away one after another on the same
  // project, so their order matters.
  scratch.write("android/app/src/main/AndroidManifest.xml", "<application android:label=\"\">");
  scratch.write("ios/Runner.xcodeproj/project.pbxproj", "");
  scratch.write("ios/Runner/Info.plist", "<key>CFBundleDisplayName</key>\n\t<string>Tom &amp; Co</string>");
  scratch.write("windows/CMakeLists.txt", "");
  scratch.write("windows/runner/main.cpp", "window.Create(L\"\\u4e2d \\\"q\\\"\", origin, size)");
  EXPECT_EQ(load_ok(scratch.path()).appName, "Tom & Co");
  scratch.write("ios/Runner/Info.plist", "");
  const ProjectInfo info = load_ok(scratch.path());
  EXPECT_EQ(info.windows->windowTitle, "中 \"q\"");
  EXPECT_EQ(info.appName, "中 \"q\"");
  // Names that flavours fill from the build settings are passed over.
  scratch.write("android/app/src/main/AndroidManifest.xml", "<application android:label=\"Acme ${flavor}\">");
  scratch.write("ios/Runner/Info.plist", "<key>CFBundleDisplayName</key>\n\t<string>$(APP_DISPLAY_NAME)</string>");
  // This gives the project a macOS name too, again only a reference. A label with some fixed text,
  // like "Acme ${flavor}", is passed over just the same, so the Windows title still wins; once
  // that is gone, only the pubspec name remains.
  scratch.write("macos/Runner/Configs/AppInfo.xcconfig", "PRODUCT_NAME = $(FLAVOR_NAME)\n");
  EXPECT_EQ(load_ok(scratch.path()).appName, "中 \"q\"");
  scratch.write("windows/runner/main.cpp", "");
  EXPECT_EQ(load_ok(scratch.path()).appName, "pub");
}

// Files in odd encodings never break loading: a non-UTF-8 file reads as
// empty, a BOM and CRLF line ends are read through.
TEST(LoadProject, OddEncodings) {
  test::ScratchProject scratch;
  scratch.write("pubspec.yaml", "\xEF\xBB\xBFname: pub\r\nversion: 3.0.0+9\r\n");
  // The bytes C0 AF are not valid UTF-8. The whole file then counts as empty, so the application
  // id is not found although it stands in plain ASCII before them.
  scratch.write("android/app/build.gradle.kts", "applicationId = \"a.b\"\xC0\xAF\n");
  scratch.write("macos/Runner/Configs/AppInfo.xcconfig", "PRODUCT_NAME = Mac App\r\nPRODUCT_COPYRIGHT = ©\r\n");
  scratch.write("windows/CMakeLists.txt", "set(BINARY_NAME \"bin\")\xED\xA0\x80");
  const ProjectInfo info = load_ok(scratch.path());
  EXPECT_EQ(info.pubName, "");  // the BOM stands before "name:" on the first line
  EXPECT_EQ(info.versionName, "3.0.0");
  EXPECT_EQ(info.buildNumber, "9");
  ASSERT_TRUE(info.android);
  EXPECT_EQ(info.android->applicationId, "");
  EXPECT_EQ(info.macos->productName, "Mac App");
  EXPECT_EQ(info.macos->copyright, "©");
  // The bad CMakeLists.txt, the only file under windows here, leaves no Windows record, whereas
  // the bad Gradle file still gives an Android record with empty fields.
  EXPECT_FALSE(info.windows);
  EXPECT_EQ(info.appName, "Mac App");
}

TEST(LoadProject, IconFromTheFirstExistingCandidate) {
  test::ScratchProject scratch;
  scratch.write("pubspec.yaml", "name: pub\n");
  EXPECT_FALSE(load_ok(scratch.path()).icon);
  scratch.write("web/icons/Icon-512.png", "web");
  // The Android icon must win although the web icon was written first, so the order of candidates
  // decides and not the order of creation. The content is not a real picture: the bytes are
  // encoded as they are, and the seven letters of "android" become YW5kcm9pZA==.
  scratch.write("android/app/src/main/res/mipmap-xxxhdpi/ic_launcher.png", "android");
  EXPECT_EQ(load_ok(scratch.path()).icon, "data:image/png;base64,YW5kcm9pZA==");
}

TEST(LoadProject, PathIsKeptAsGiven) {
  const test::ScratchProject project("partial_app");
  // The trailing slash must come back unchanged in the path field, so the loader may not put a
  // tidied form of the path there, and it must still find the project's files through this
  // spelling.
  const std::string path = project.path() + "/";
  EXPECT_EQ(load_ok(path).path, path);
}

}  // namespace
}  // namespace ks
