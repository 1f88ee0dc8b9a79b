#include "setup/java_locator.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <vector>

#include "setup_home.h"

namespace ks {
namespace {

namespace fs = std::filesystem;

// Layouts are written relative to the home folder; "{local}" and "{C}" stand
// for the local application-data folder and the fake "C:\".
fs::path expand(const std::string& text, const test::SetupHome& home) {
  for (const auto& [marker, folder] : {std::pair{"{local}", home.local()}, {"{C}", home.windows_root()}}) {
    if (text.starts_with(marker)) return folder / text.substr(std::string(marker).size() + 1);
  }
  return home.path() / text;
}

const fs::path kJava = fs::path("Programs") / "Java";

struct KeytoolCase {
  const char* name;
  std::vector<std::string> files;                     // keytool files to create
  std::vector<std::string> folders;                   // extra folders
  std::map<std::string, std::string> env;             // variables, values expanded as paths
  std::optional<std::string> expected;                // nothing: not found
};

class FindKeytool : public testing::TestWithParam<KeytoolCase> {};

TEST_P(FindKeytool, TakesTheFirstExistingCandidate) {
  const KeytoolCase& c = GetParam();
  test::SetupHome home;
  for (const auto& file : c.files) test::SetupHome::write(expand(file, home), "#!/bin/sh\n", true);
  for (const auto& folder : c.folders) fs::create_directories(expand(folder, home));
  for (const auto& [name, value] : c.env) home.env().set(name, value.empty() ? "" : expand(value, home).string());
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
const std::string kStudioJbr = "{C}/Program Files/Android/Android Studio/jbr/bin/keytool";

INSTANTIATE_TEST_SUITE_P(
    Locators, FindKeytool,
    testing::Values(
        KeytoolCase{"JavaHomeFirst", {"jh/bin/keytool", kJdk9 + "/bin/keytool", "tools/keytool"}, {},
                    {{"JAVA_HOME", "jh"}}, "jh/bin/keytool"},
        KeytoolCase{"JavaHomeWithoutKeytoolIsPassedOver", {kJdk9 + "/bin/keytool"}, {"jh/bin"},
                    {{"JAVA_HOME", "jh"}}, kJdk9 + "/bin/keytool"},
        // Byte order puts 17.0.12+7 before 17.0.9+9, so 17.0.9+9 is tried first.
        KeytoolCase{"LastJdkInByteOrderFirst", {kJdk9 + "/bin/keytool", kJdk12 + "/bin/keytool"}, {}, {},
                    kJdk9 + "/bin/keytool"},
        KeytoolCase{"JdkWithoutKeytoolIsPassedOver", {kJdk12 + "/bin/keytool"}, {kJdk9 + "/bin"}, {},
                    kJdk12 + "/bin/keytool"},
        KeytoolCase{"AndroidStudioRuntime", {kStudioJbr, "tools/keytool"}, {}, {}, kStudioJbr},
        KeytoolCase{"AndroidStudioJreOfSecondFolder", {"{C}/Program Files/Android Studio/jre/bin/keytool"}, {}, {},
                    "{C}/Program Files/Android Studio/jre/bin/keytool"},
        KeytoolCase{"SearchPathLast", {"tools/keytool"}, {}, {}, "tools/keytool"},
        KeytoolCase{"FolderNamedKeytoolDoesNotCount", {}, {"jh/bin/keytool", "tools/keytool"},
                    {{"JAVA_HOME", "jh"}}, std::nullopt},
        KeytoolCase{"Nothing", {}, {}, {}, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(InstalledJdks, KeepsFoldersWithBinInByteOrder) {
  test::SetupHome home;
  const fs::path root = home.local() / kJava;
  fs::create_directories(root / "jdk-17.0.9+9" / "bin");
  fs::create_directories(root / "jdk-17.0.12+7" / "bin");
  fs::create_directories(root / "Zulu" / "bin");
  fs::create_directories(root / "no-bin" / "lib");
  test::SetupHome::write(root / "notes.txt", "x");
  test::SetupHome::write(root / "file-jdk" / "bin", "a file, not a folder");

  EXPECT_EQ(java_install_root(), root);
  EXPECT_EQ(find_installed_jdks(),
            (std::vector<fs::path>{root / "Zulu", root / "jdk-17.0.12+7", root / "jdk-17.0.9+9"}));
}

TEST(InstalledJdks, NoJavaRootGivesNone) {
  test::SetupHome home;
  EXPECT_TRUE(find_installed_jdks().empty());
}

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
  for (const auto& [name, value] : c.env) home.env().set(name, expand(value, home).string());

  const auto found = find_android_sdk();
  if (c.expected) {
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(*found, expand(*c.expected, home));
  } else {
    EXPECT_FALSE(found.has_value()) << *found;
  }
  EXPECT_EQ(default_android_sdk_dir(), home.local() / "Android" / "Sdk");
}

INSTANTIATE_TEST_SUITE_P(
    Locators, FindAndroidSdk,
    testing::Values(
        SdkCase{"AndroidHomeWithBuildToolsOnly", {"sdk/build-tools", "{local}/Android/Sdk/platform-tools"},
                {{"ANDROID_HOME", "sdk"}}, "sdk"},
        SdkCase{"EmptyAndroidHomeFallsBackToDefault", {"sdk", "{local}/Android/Sdk/platform-tools"},
                {{"ANDROID_HOME", "sdk"}}, "{local}/Android/Sdk"},
        SdkCase{"SdkRootAfterHome", {"home-sdk", "root-sdk/platform-tools"},
                {{"ANDROID_HOME", "home-sdk"}, {"ANDROID_SDK_ROOT", "root-sdk"}}, "root-sdk"},
        SdkCase{"ProfileAndroidSdkLast", {"Android/Sdk/platform-tools"}, {}, "Android/Sdk"},
        SdkCase{"Nothing", {}, {}, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FindAndroidSdk, FileNamedLikeTheToolsFolderIsNoSdk) {
  test::SetupHome home;
  test::SetupHome::write(home.local() / "Android" / "Sdk" / "platform-tools", "file");
  EXPECT_FALSE(find_android_sdk().has_value());
}

}  // namespace
}  // namespace ks
