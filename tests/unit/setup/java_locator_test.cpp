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
  if (text.starts_with(local)) return home.local() / text.substr(local.size() + 1);
  return home.path() / text;
}

const fs::path kJava = fs::path("Programs") / "Java";
// keytool in a folder's "bin", by its name on this system ("keytool.exe" on Windows).
std::string keytool_in(const std::string& folder) {
  return folder + "/bin/" + platform::executable_name("keytool.exe");
}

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
const std::string kOnPath = "tools/" + platform::executable_name("keytool.exe");

INSTANTIATE_TEST_SUITE_P(
    Locators, FindKeytool,
    testing::Values(
        KeytoolCase{"JavaHomeFirst", {keytool_in("jh"), keytool_in(kJdk9), kOnPath}, {},
                    {{"JAVA_HOME", "jh"}}, keytool_in("jh")},
        KeytoolCase{"JavaHomeWithoutKeytoolIsPassedOver", {keytool_in(kJdk9)}, {"jh/bin"},
                    {{"JAVA_HOME", "jh"}}, keytool_in(kJdk9)},
        // Byte order puts 17.0.12+7 before 17.0.9+9, so 17.0.9+9 is tried first.
        KeytoolCase{"LastJdkInByteOrderFirst", {keytool_in(kJdk9), keytool_in(kJdk12)}, {}, {},
                    keytool_in(kJdk9)},
        KeytoolCase{"JdkWithoutKeytoolIsPassedOver", {keytool_in(kJdk12)}, {kJdk9 + "/bin"}, {},
                    keytool_in(kJdk12)},
        KeytoolCase{"SearchPathLast", {kOnPath}, {}, {}, kOnPath},
        KeytoolCase{"FolderNamedKeytoolDoesNotCount", {}, {keytool_in("jh"), kOnPath},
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

// A JDK's bin holds java and javac, both startable; a Java runtime has no javac.
TEST(IsJdkFolder, NeedsJavaAndJavacThatStart) {
  test::SetupHome home;
  const auto program = [&](const std::string& folder, const char* name) {
    return home.path() / folder / "bin" / platform::executable_name(name);
  };
  for (const char* name : {"java.exe", "javac.exe"}) test::SetupHome::write(program("jdk", name), "#!/bin/sh\n", true);
  test::SetupHome::write(program("jre", "java.exe"), "#!/bin/sh\n", true);
  fs::create_directories(program("folders", "java.exe"));
  fs::create_directories(program("folders", "javac.exe"));
  EXPECT_TRUE(is_jdk_folder(home.path() / "jdk"));
  EXPECT_FALSE(is_jdk_folder(home.path() / "jre"));
  EXPECT_FALSE(is_jdk_folder(home.path() / "folders"));
  EXPECT_FALSE(is_jdk_folder(home.path() / "missing"));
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
