// Installs that unpack what they download and store the user's variables,
// and the store opened through cmd when winget is missing.
#include "setup/installers.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "installers_fixture.h"
#include "platform/environment.h"
#include "setup/env_report.h"
#include "setup/downloads.h"
#include "setup/java_locator.h"
#include "util/files.h"
#include "util/regex.h"

namespace ks {
namespace {

namespace fs = std::filesystem;
using test::AndroidInstall;
using test::FlutterInstall;
using test::Installers;
using test::SetupHome;

TEST_F(Installers, JdkFromTheMirrorListingEndToEnd) {
  serve_jdk();
  // Read before the install, which puts the JDK's bin folder in front of PATH in this process. The
  // check below needs the earlier value to show that the rest was kept unchanged.
  const std::string old_path = platform::env_get("PATH").value();
  const auto outcome = install("jdk");
  ASSERT_TRUE(outcome.has_value()) << outcome.error();
  EXPECT_EQ(outcome->kind, InstallOutcome::Kind::installed);
  EXPECT_TRUE(requested("/" + test::jdk_listing_folder() + test::jdk_archive("17.0.12_7")));
  EXPECT_TRUE(fs::is_regular_file(installed_jdk() / "bin" / "keytool"));
  EXPECT_EQ(platform::env_get("JAVA_HOME"), installed_jdk().string());
  EXPECT_EQ(platform::env_get("PATH"), (installed_jdk() / "bin").string() + ":" + old_path);
  // The variable is checked twice: in the running process, so that the JDK works at once, and in
  // the user's stored variables, which outlast it.
  EXPECT_EQ(user_variable("JAVA_HOME"), installed_jdk().string());
  // The downloaded archive is deleted once the JDK is in place.
  EXPECT_FALSE(fs::exists(setup_folder().value() / "jdk17.tar.gz"));
  EXPECT_EQ(log_lines("info").back(), "JDK 位置: " + installed_jdk().string());

  EXPECT_EQ(build_env_report().keytool, (installed_jdk() / "bin" / "keytool").string());
  // Now that the report finds keytool, a second install must end early as nothing_to_do, which
  // still counts as success.
  const auto again = install("jdk");
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(again->kind, InstallOutcome::Kind::nothing_to_do);
  EXPECT_EQ(again->note, "已安装，无需重复安装");
}

// A half-deleted JDK without its keytool, the reason to press install, of
// the same name as the newest download: the new one takes its place and works.
TEST_F(Installers, JdkReplacesABrokenFolderOfTheSameName) {
  serve_jdk();
  SetupHome::write(installed_jdk() / "lib" / "modules", "");
  // Guards the setup: if a keytool were found here, install() would stop at "already installed"
  // and the replacement would not be tested.
  ASSERT_FALSE(find_keytool().has_value());
  const auto outcome = install("jdk");
  ASSERT_TRUE(outcome.has_value()) << outcome.error();
  EXPECT_EQ(outcome->kind, InstallOutcome::Kind::installed);
  EXPECT_EQ(build_env_report().keytool, (installed_jdk() / "bin" / "keytool").string());
  // The broken folder held an empty file of this name, so the text "modules" can only come from
  // the archive.
  EXPECT_EQ(read_file(installed_jdk() / "lib" / "modules").value(), "modules");
  EXPECT_EQ(platform::env_get("JAVA_HOME"), installed_jdk().string());
  // A single entry means that neither the old folder under another name nor a working folder stays
  // beside the new JDK.
  EXPECT_EQ(std::distance(fs::directory_iterator(java_install_root()), fs::directory_iterator()), 1);
}

TEST_F(Installers, JdkFromTheVendorApiCheckedAgainstItsPublishedChecksum) {
  // The tree has to be complete before pack() archives it, and the archive must exist before it is
  // served.
  write_jdk(trees() / "jdk" / "jdk-17.0.13+11");
  const std::string file = "github/OpenJDK17U-jdk_x64_linux_hotspot_17.0.13_11.tar.gz";
  pack("jdk", file);
  serve_vendor_jdk(file, std::nullopt);
  const auto outcome = install("jdk");
  ASSERT_TRUE(outcome.has_value()) << outcome.error();
  EXPECT_TRUE(requested(vendor_binary()));
  EXPECT_TRUE(find_keytool().has_value());
}

TEST_F(Installers, JdkUnpackingFailuresLeaveNoJdk) {
  struct Case {
    const char* name;
    std::string top;
    std::string message;
  };
  // The first archive has an acceptable folder name and fails only after unpacking, when no JDK is
  // found in it. The second is refused by the unpacking itself, because its top folder is not
  // named like a JDK.
  const Case cases[] = {
      {"no bin", "jdk-17.0.12+7/lib/x", "解压后没有找到 JDK"},
      {"another folder than a JDK's", "myproj/notes.txt", "压缩包中有不安全的路径: myproj"},
  };
  for (const Case& c : cases) {
    // Both folders are cleared for each case, so that files of the previous case end up neither in
    // the next archive nor among the installed programs.
    fs::remove_all(trees());
    fs::remove_all(home_.local() / "Programs");
    serve_jdk(c.top);
    const auto outcome = install("jdk");
    ASSERT_FALSE(outcome.has_value()) << c.name;
    EXPECT_EQ(outcome.error(), c.message) << c.name;
    EXPECT_FALSE(find_keytool().has_value()) << c.name;
    // JAVA_HOME must stay unset after a failure, or it would point to a folder without a working
    // JDK.
    EXPECT_FALSE(platform::env_get("JAVA_HOME").has_value()) << c.name;
  }
}

TEST_F(Installers, JdkPresentInAndroidStudioIsEnough) {
  SetupHome::write(home_.windows_root() / "Program Files" / "Android" / "Android Studio" / "jbr" / "bin" / "keytool",
                   "", true);
  const auto outcome = install("jdk");
  ASSERT_TRUE(outcome.has_value());
  EXPECT_EQ(outcome->note, "已安装，无需重复安装");
  // No request at all, so the search for an existing keytool comes before even the listing is
  // fetched.
  EXPECT_TRUE(mirror_->requested_paths().empty());
}

TEST_F(FlutterInstall, EndToEndWithTheOldSdkMovedAside) {
  serve_flutter();
  // The target folder exists but has no bin/flutter, so it does not count as installed. The marker
  // lets the test follow the old content to its new place.
  SetupHome::write(target() / "old-marker", "old");
  home_.env().set("KS_FAKE_ENV", "PUB_HOSTED_URL FLUTTER_STORAGE_BASE_URL");
  const auto outcome = install("flutter");
  ASSERT_TRUE(outcome.has_value()) << outcome.error();
  EXPECT_EQ(outcome->kind, InstallOutcome::Kind::installed);

  const auto warnings = log_lines("warn");
  ASSERT_EQ(warnings.size(), 1u);
  // The backup lies beside the target, with ".bak-" and 14 digits added to its name. Group 1 is
  // the path alone, which the next check uses to find the marker.
  const auto backup = rx::Regex::fixed("^旧目录已备份到 (.*/development/flutter\\.bak-[0-9]{14})$").find(warnings[0]);
  ASSERT_TRUE(backup) << warnings[0];
  EXPECT_TRUE(fs::exists(fs::path(std::string(*backup->group(warnings[0], 1))) / "old-marker"));
  EXPECT_TRUE(fs::is_regular_file(target() / "bin" / "flutter"));
  EXPECT_FALSE(fs::exists(target() / "old-marker"));

  // The order counts: analytics are turned off before the first ordinary run of the new SDK.
  EXPECT_EQ(calls("flutter"), (std::vector<std::vector<std::string>>{{"--disable-analytics"}, {"--version"}}));
  for (const auto& env : calls("flutter@env")) {
    EXPECT_EQ(env, (std::vector<std::string>{"PUB_HOSTED_URL=" + mirror_->base_url(),
                                             "FLUTTER_STORAGE_BASE_URL=" + mirror_->base_url()}));
  }
  EXPECT_EQ(user_variable("PUB_HOSTED_URL"), mirror_->base_url());
  // The stored Path gets just the SDK's bin folder, not a copy of the PATH of this process.
  EXPECT_EQ(user_variable("Path"), (target() / "bin").string());
  EXPECT_EQ(build_env_report().flutterPath, (target() / "bin" / "flutter").string());
  EXPECT_THAT(log_lines("info"), testing::Contains("Flutter 3.24.0 (x64)"));
}

TEST_F(FlutterInstall, FailedFirstRunSaysSo) {
  serve_flutter();
  answer("flutter", "", 1);
  const auto outcome = install("flutter");
  ASSERT_FALSE(outcome.has_value());
  EXPECT_EQ(outcome.error(), "Flutter 初始化失败，请查看日志");
}

TEST_F(AndroidInstall, CleanMachineEndToEnd) {
  serve_tools_archive();
  const auto outcome = install("android");
  ASSERT_TRUE(outcome.has_value()) << outcome.error();
  EXPECT_TRUE(fs::is_regular_file(sdk() / "cmdline-tools" / "latest" / "bin" / "sdkmanager"));
  const std::string root = "--sdk_root=" + sdk().string();
  // The licences are accepted before the package is requested. Each record also shows the
  // JAVA_HOME that sdkmanager was given, which must be the fixture's JDK.
  EXPECT_EQ(calls("sdkmanager"),
            (std::vector<std::vector<std::string>>{{root, "--licenses", "JAVA_HOME=" + jdk().string(), "yes=60"},
                                                   {root, "platform-tools", "JAVA_HOME=" + jdk().string()}}));
  EXPECT_EQ(platform::env_get("ANDROID_HOME"), sdk().string());
  // The colon ends the entry, so a longer folder name that merely begins the same way would not
  // pass.
  EXPECT_TRUE(platform::env_get("PATH")->starts_with((sdk() / "platform-tools").string() + ":"));
  EXPECT_EQ(user_variable("ANDROID_HOME"), sdk().string());
  EXPECT_EQ(build_env_report().androidSdk, sdk().string());
  EXPECT_FALSE(fs::exists(setup_folder().value() / "cmdline-tools.zip"));

  const auto again = install("android");
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(again->note, "已安装，无需重复安装");
}

TEST_F(AndroidInstall, ExistingSdkManagerIsUsedAndALicenceFailureIsNotFatal) {
  serve_tools_archive();
  const fs::path other = home_.path() / "other-sdk";
  fs::create_directories(other / "platform-tools");
  // A recursive copy creates "latest" but not the folder above it, so that one is made here.
  fs::create_directories(other / "cmdline-tools");
  fs::copy(trees() / "android" / "cmdline-tools", other / "cmdline-tools" / "latest", fs::copy_options::recursive);
  home_.env().set("ANDROID_HOME", other.string());
  // Makes the licence run fail. Two recorded calls below show that the package was still requested
  // afterwards, and the absence of mirror requests shows that the sdkmanager already there was
  // used.
  home_.env().set("KS_FAKE_LICENSES_EXIT", "1");
  const auto outcome = install("android");
  ASSERT_TRUE(outcome.has_value()) << outcome.error();
  EXPECT_EQ(calls("sdkmanager").size(), 2u);
  EXPECT_TRUE(mirror_->requested_paths().empty());
}

TEST_F(Installers, NoWingetOpensTheStore) {
  fake_tool("cmd");
  const auto outcome = install("git");
  ASSERT_TRUE(outcome.has_value());
  // Opening the store is a success of its own kind: install() returns a value, not an error, and
  // the note tells the user to finish there and try again.
  EXPECT_EQ(outcome->kind, InstallOutcome::Kind::manual_step);
  EXPECT_EQ(outcome->note, "系统缺少 winget，已打开微软商店「应用安装程序」，安装后再点一次");
  // The store is opened without waiting.
  for (int i = 0; i < 200 && calls("cmd").empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // The loop above waits at most 200 * 10 ms, about two seconds. If cmd is not started by then,
  // this comparison fails on an empty list instead of the test hanging.
  EXPECT_EQ(calls("cmd"),
            (std::vector<std::vector<std::string>>{{"/C", "start", "ms-windows-store://pdp/?ProductId=9NBLGGH4NNS1"}}));
}

}  // namespace
}  // namespace ks
