/*
 * Checks how keytool, installed JDKs, Android Studio and the Android SDK are found on disk. Each
 * test lays out files and folders in its own SetupHome, sets variables if it needs them and then
 * calls one locator, so the layout must be complete before the call. The keytool and SDK searches
 * are table-driven, with paths that expand() turns into real ones both for the setup and for the
 * expected result. Many layouts hold a near miss, such as a file where a folder belongs, to pin
 * down what does not count.
 */
#include "setup/java_locator.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/host_system.h"
#include "setup_home.h"

namespace ks {
namespace {

namespace fs = std::filesystem;

// Layouts are written relative to the home folder; "{local}" stands for the
// local application-data folder.
fs::path expand(const std::string& text, const test::SetupHome& home) {
  constexpr std::string_view local = "{local}";
  // Skips the 7 characters of "{local}" and the slash after them, so "{local}/Android/Sdk" joins
  // "Android/Sdk". With the slash left in, the right side would be rooted and replace the local
  // folder instead of extending it. Something must follow the prefix: for a bare "{local}" substr
  // would throw.
  if (text.starts_with(local)) return home.local() / text.substr(local.size() + 1);
  return home.path() / text;
}

const fs::path kJava = fs::path("Programs") / "Java";
// keytool in a folder's "bin", by its name on this system ("keytool.exe" on Windows).
std::string keytool_in(const std::string& folder) {
  return folder + "/bin/" + platform::executable_name("keytool.exe");
}

// One search for keytool. Paths are in the form that expand() takes, and `folders` is there for
// layouts that lack keytool or have a folder in its place.
struct KeytoolCase {
  const char* name;
  std::vector<std::string> files;          // keytool files to create
  std::vector<std::string> folders;        // extra folders
  std::map<std::string, std::string> env;  // variables, values expanded as paths
  std::optional<std::string> expected;     // nothing: not found
};

class FindKeytool : public testing::TestWithParam<KeytoolCase> {};

TEST_P(FindKeytool, TakesTheFirstExistingCandidate) {
  const KeytoolCase& c = GetParam();
  test::SetupHome home;
  for (const auto& file : c.files) test::SetupHome::write(expand(file, home), "#!/bin/sh\n", true);
  for (const auto& folder : c.folders) fs::create_directories(expand(folder, home));
  // An empty value is set as it is, because expand() would turn it into the home folder.
  for (const auto& [name, value] : c.env) home.env().set(name, value.empty() ? "" : expand(value, home).string());
  // Comes after the files and variables are in place and before the search, so that the tool path
  // is refreshed from this case's layout.
  refresh_tool_path();

  const auto found = find_keytool();
  if (c.expected) {
    ASSERT_TRUE(found.has_value()) << found.error();
    EXPECT_EQ(*found, expand(*c.expected, home));
  } else {
    ASSERT_FALSE(found.has_value()) << *found;
    EXPECT_EQ(found.error(), "未找到 keytool，请安装 JDK 或 Android Studio");
  }
}

const std::string kJdk9 = "{local}/Programs/Java/jdk-17.0.9+9";
const std::string kJdk12 = "{local}/Programs/Java/jdk-17.0.12+7";
// Lies directly in "tools" with no "bin" between, since an entry of the search path is itself the
// folder that holds the programs.
const std::string kOnPath = "tools/" + platform::executable_name("keytool.exe");

// In JavaHomeFirst all three kinds of place have a keytool and JAVA_HOME wins. The cases after it
// show that a place without keytool does not end the search. FolderNamedKeytoolDoesNotCount puts a
// folder of that name both under JAVA_HOME and in "tools", so a check for mere existence would
// wrongly find one.
INSTANTIATE_TEST_SUITE_P(
    Locators, FindKeytool,
    testing::Values(
        KeytoolCase{"JavaHomeFirst",
                    {keytool_in("jh"), keytool_in(kJdk9), kOnPath},
                    {},
                    {{"JAVA_HOME", "jh"}},
                    keytool_in("jh")},
        KeytoolCase{"JavaHomeWithoutKeytoolIsPassedOver",
                    {keytool_in(kJdk9)},
                    {"jh/bin"},
                    {{"JAVA_HOME", "jh"}},
                    keytool_in(kJdk9)},
        // Byte order puts 17.0.12+7 before 17.0.9+9, so 17.0.9+9 is tried first.
        KeytoolCase{"LastJdkInByteOrderFirst", {keytool_in(kJdk9), keytool_in(kJdk12)}, {}, {}, keytool_in(kJdk9)},
        KeytoolCase{"JdkWithoutKeytoolIsPassedOver", {keytool_in(kJdk12)}, {kJdk9 + "/bin"}, {}, keytool_in(kJdk12)},
        KeytoolCase{"SearchPathLast", {kOnPath}, {}, {}, kOnPath},
        KeytoolCase{
            "FolderNamedKeytoolDoesNotCount", {}, {keytool_in("jh"), kOnPath}, {{"JAVA_HOME", "jh"}}, std::nullopt},
        KeytoolCase{"Nothing", {}, {}, {}, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// A folder counts when it has a "bin" folder, whatever its own name is. The result is in ascending
// byte order: "Zulu" comes first because capitals sort before small letters, then 17.0.12+7 before
// 17.0.9+9 because '1' sorts before '9'. find_keytool tries the last one first, so a change of
// order here changes which JDK it picks.
TEST(InstalledJdks, KeepsFoldersWithBinInByteOrder) {
  test::SetupHome home;
  const fs::path root = home.local() / kJava;
  fs::create_directories(root / "jdk-17.0.9+9" / "bin");
  fs::create_directories(root / "jdk-17.0.12+7" / "bin");
  fs::create_directories(root / "Zulu" / "bin");
  fs::create_directories(root / "no-bin" / "lib");
  test::SetupHome::write(root / "notes.txt", "x");
  // Its "bin" exists but is a file, so this folder must be left out just like "no-bin" and the
  // loose notes.txt.
  test::SetupHome::write(root / "file-jdk" / "bin", "a file, not a folder");

  EXPECT_EQ(java_install_root(), root);
  EXPECT_EQ(find_installed_jdks(),
            (std::vector<fs::path>{root / "Zulu", root / "jdk-17.0.12+7", root / "jdk-17.0.9+9"}));
}

// On a system without any JDK the root folder does not exist. That gives an empty list and not an
// error.
TEST(InstalledJdks, NoJavaRootGivesNone) {
  test::SetupHome home;
  EXPECT_TRUE(find_installed_jdks().empty());
}

// A JDK is laid out as one: its release file and runtime image, and in its
// bin java and javac, both startable. A Java runtime has no javac; a system
// folder such as /usr has both programs in its bin but is no JDK.
TEST(IsJdkFolder, NeedsTheJdkLayoutWithJavaAndJavacThatStart) {
  test::SetupHome home;
  const auto program = [&](const std::string& folder, const char* name) {
    return home.path() / folder / "bin" / platform::executable_name(name);
  };
  // Writes the two parts of a JDK that lie outside "bin". It is kept apart from the programs so
  // that a folder can have one without the other.
  const auto lay_out = [&](const std::string& folder) {
    test::SetupHome::write(home.path() / folder / "release", "JAVA_VERSION=\"17.0.12\"\n");
    test::SetupHome::write(home.path() / folder / "lib" / "modules", "x");
  };
  // Each folder but "jdk" misses one thing. "usr" has the programs but no layout, "no-modules"
  // gets a release file but no lib/modules, "jre" has the layout but no javac, and "folders" has
  // the layout with folders in place of the programs.
  for (const char* folder : {"jdk", "no-modules", "usr"}) {
    for (const char* name : {"java.exe", "javac.exe"})
      test::SetupHome::write(program(folder, name), "#!/bin/sh\n", true);
  }
  test::SetupHome::write(program("jre", "java.exe"), "#!/bin/sh\n", true);
  for (const char* folder : {"jdk", "jre", "folders"}) lay_out(folder);
  test::SetupHome::write(home.path() / "no-modules" / "release", "JAVA_VERSION=\"17\"\n");
  // Folders usually carry the execute permission on Linux, so a test of that permission alone
  // would take these for programs that start.
  fs::create_directories(program("folders", "java.exe"));
  fs::create_directories(program("folders", "javac.exe"));
  const struct {
    const char* folder;
    bool jdk;
  } cases[] = {{"jdk", true},         {"jre", false}, {"folders", false},
               {"no-modules", false}, {"usr", false}, {"missing", false}};
  for (const auto& c : cases) EXPECT_EQ(is_jdk_folder(home.path() / c.folder), c.jdk) << c.folder;
}

// Android Studio's folder holds its own Java runtime (jbr, or jre in older
// ones) and its bin.
TEST(IsAndroidStudioFolder, NeedsItsRuntimeAndItsBin) {
  test::SetupHome home;
  for (const char* folder :
       {"studio/jbr", "studio/bin", "old-studio/jre", "old-studio/bin", "runtime-only/jbr", "bin-only/bin"}) {
    fs::create_directories(home.path() / folder);
  }
  // Here "jbr" is a file. With a real "bin" beside it, only a check that the runtime is a folder
  // can refuse this one.
  test::SetupHome::write(home.path() / "file-jbr" / "jbr");
  fs::create_directories(home.path() / "file-jbr" / "bin");
  const struct {
    const char* folder;
    bool studio;
  } cases[] = {{"studio", true},    {"old-studio", true}, {"runtime-only", false},
               {"bin-only", false}, {"file-jbr", false},  {"missing", false}};
  // "missing" was never created and must give false, not an exception, as users can have no such
  // folder.
  for (const auto& c : cases) EXPECT_EQ(is_android_studio_folder(home.path() / c.folder), c.studio) << c.folder;
}

// One search for the SDK. Only folders are created, since a tools folder counts even when it is
// empty.
struct SdkCase {
  const char* name;
  std::vector<std::string> folders;
  std::map<std::string, std::string> env;
  std::optional<std::string> expected;
};

class FindAndroidSdk : public testing::TestWithParam<SdkCase> {};

TEST_P(FindAndroidSdk, TakesTheFirstFolderWithSdkTools) {
  const SdkCase& c = GetParam();
  test::SetupHome home;
  for (const auto& folder : c.folders) fs::create_directories(expand(folder, home));
  // Unlike in the keytool cases, values go through expand() without exception, so an empty one
  // would mean the home folder.
  for (const auto& [name, value] : c.env) home.env().set(name, expand(value, home).string());

  const auto found = find_android_sdk();
  if (c.expected) {
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(*found, expand(*c.expected, home));
  } else {
    EXPECT_FALSE(found.has_value()) << *found;
  }
  // The default folder is the same in each case, whether or not it exists and whichever SDK the
  // search found.
  EXPECT_EQ(default_android_sdk_dir(), home.local() / "Android" / "Sdk");
}

// Having "build-tools" or "platform-tools" makes a folder an SDK; either one is enough. In
// EmptyAndroidHomeFallsBackToDefault the variable is set but its folder is empty, so the search
// goes on to the local default. SdkRootAfterHome does the same from ANDROID_HOME to
// ANDROID_SDK_ROOT. A variable that points to a folder without tools therefore never hides a
// usable SDK.
INSTANTIATE_TEST_SUITE_P(
    Locators, FindAndroidSdk,
    testing::Values(SdkCase{"AndroidHomeWithBuildToolsOnly",
                            {"sdk/build-tools", "{local}/Android/Sdk/platform-tools"},
                            {{"ANDROID_HOME", "sdk"}},
                            "sdk"},
                    SdkCase{"EmptyAndroidHomeFallsBackToDefault",
                            {"sdk", "{local}/Android/Sdk/platform-tools"},
                            {{"ANDROID_HOME", "sdk"}},
                            "{local}/Android/Sdk"},
                    SdkCase{"SdkRootAfterHome",
                            {"home-sdk", "root-sdk/platform-tools"},
                            {{"ANDROID_HOME", "home-sdk"}, {"ANDROID_SDK_ROOT", "root-sdk"}},
                            "root-sdk"},
                    SdkCase{"ProfileAndroidSdkLast", {"Android/Sdk/platform-tools"}, {}, "Android/Sdk"},
                    SdkCase{"Nothing", {}, {}, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// The name alone is not enough: "platform-tools" must be a folder. This is the default location,
// so the search does reach it and has to turn it down.
TEST(FindAndroidSdk, FileNamedLikeTheToolsFolderIsNoSdk) {
  test::SetupHome home;
  test::SetupHome::write(home.local() / "Android" / "Sdk" / "platform-tools", "file");
  EXPECT_FALSE(find_android_sdk().has_value());
}

}  // namespace
}  // namespace ks
