#include "setup/installers.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "install_fixture.h"
#include "platform/environment.h"
#include "platform/user_environment.h"
#include "setup/env_report.h"
#include "setup/install_operations.h"
#include "setup/java_locator.h"
#include "util/files.h"
#include "util/json.h"
#include "util/regex.h"

namespace ks {
namespace {

namespace fs = std::filesystem;
using test::SetupHome;

const std::string kJdkListing = "Adoptium/17/jdk/x64/linux/";
const std::string kJdkFile = "OpenJDK17U-jdk_x64_linux_hotspot_17.0.9_9.tar.gz";

class Installers : public test::InstallFixture {
 protected:
  InstallResult install(const std::string& id) {
    auto task = context();
    return setup_install_item(task, id);
  }
  static std::string user_variable(std::string_view name) {
    return platform::user_env_get(name).value().value_or("<unset>");
  }
  bool requested(const std::string& path) const {
    const auto paths = mirror_->requested_paths();
    return std::ranges::find(paths, path) != paths.end();
  }
  // A JDK archive on the mirror, with a listing that also names a newer
  // version in version order (older in byte order) that is not there.
  void serve_jdk(const std::string& top = "jdk-17.0.9+9/bin/keytool") {
    SetupHome::write(trees() / "jdk" / top, "#!/bin/sh\n", true);
    pack("jdk", kJdkListing + kJdkFile);
    SetupHome::write(mirror_root() / kJdkListing / "index.html",
                     "<a href=\"OpenJDK17U-jdk_x64_linux_hotspot_17.0.12_7.tar.gz\">OpenJDK17U-jdk_x64_linux_hotspot_17.0.12_7.tar.gz</a>\n"
                     "<a href=\"" + kJdkFile + "\">" + kJdkFile + "</a>\n");
  }
  fs::path installed_jdk() const { return home_.local() / "Programs" / "Java" / "jdk-17.0.9+9"; }
};

TEST_F(Installers, JdkFromTheMirrorListingEndToEnd) {
  serve_jdk();
  const std::string old_path = platform::env_get("PATH").value();
  const auto outcome = install("jdk");
  ASSERT_TRUE(outcome.has_value()) << outcome.error();
  EXPECT_EQ(outcome->kind, InstallOutcome::Kind::installed);
  EXPECT_TRUE(requested("/" + kJdkListing + kJdkFile));
  EXPECT_TRUE(fs::is_regular_file(installed_jdk() / "bin" / "keytool"));
  EXPECT_EQ(platform::env_get("JAVA_HOME"), installed_jdk().string());
  EXPECT_EQ(platform::env_get("PATH"), (installed_jdk() / "bin").string() + ":" + old_path);
  EXPECT_EQ(user_variable("JAVA_HOME"), installed_jdk().string());
  EXPECT_FALSE(fs::exists(setup_folder() / "jdk17.tar.gz"));
  EXPECT_EQ(log_lines("info").back(), "JDK 位置: " + installed_jdk().string());

  EXPECT_EQ(build_env_report().keytool, (installed_jdk() / "bin" / "keytool").string());
  const auto again = install("jdk");
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(again->kind, InstallOutcome::Kind::nothing_to_do);
  EXPECT_EQ(again->note, "已安装，无需重复安装");
}

TEST_F(Installers, JdkFromTheVendorApiWhenTheListingFails) {
  SetupHome::write(trees() / "jdk" / "jdk-17.0.13+11" / "bin" / "keytool", "#!/bin/sh\n", true);
  pack("jdk", "github/OpenJDK17U-jdk_x64_linux_hotspot_17.0.13_11.tar.gz");
  const std::string api = "/v3/binary/latest/17/ga/linux/x64/jdk/hotspot/normal/eclipse";
  mirror_->redirect(api, "/github/OpenJDK17U-jdk_x64_linux_hotspot_17.0.13_11.tar.gz");
  const auto outcome = install("jdk");
  ASSERT_TRUE(outcome.has_value()) << outcome.error();
  EXPECT_TRUE(requested(api));
  EXPECT_TRUE(find_keytool().has_value());
}

TEST_F(Installers, JdkFailuresLeaveNoJdk) {
  struct Case {
    const char* name;
    std::string top;
    std::optional<std::string> sha256;
    std::string message;
  };
  const Case cases[] = {
      {"no bin", "jdk-17.0.9+9/lib/x", std::nullopt, "解压后没有找到 JDK"},
      {"published digest differs", "jdk-17.0.9+9/bin/keytool", std::string(64, 'a') + "  " + kJdkFile,
       "下载的文件校验失败，请重试"},
  };
  for (const Case& c : cases) {
    fs::remove_all(trees());
    fs::remove_all(home_.local() / "Programs");
    serve_jdk(c.top);
    if (c.sha256) SetupHome::write(mirror_root() / kJdkListing / (kJdkFile + ".sha256.txt"), *c.sha256 + "\n");
    const auto outcome = install("jdk");
    ASSERT_FALSE(outcome.has_value()) << c.name;
    EXPECT_EQ(outcome.error(), c.message) << c.name;
    EXPECT_FALSE(find_keytool().has_value()) << c.name;
    EXPECT_FALSE(platform::env_get("JAVA_HOME").has_value()) << c.name;
  }
}

TEST_F(Installers, JdkPresentInAndroidStudioIsEnough) {
  SetupHome::write(home_.windows_root() / "Program Files" / "Android" / "Android Studio" / "jbr" / "bin" / "keytool", "",
                   true);
  const auto outcome = install("jdk");
  ASSERT_TRUE(outcome.has_value());
  EXPECT_EQ(outcome->note, "已安装，无需重复安装");
  EXPECT_TRUE(mirror_->requested_paths().empty());
}

const std::string kFlutterArchive = "stable/linux/flutter_linux_3.24.0-stable.tar.xz";

class FlutterInstall : public Installers {
 protected:
  void serve_flutter(const std::string& sha256 = "") {
    tree_script(fs::path("flutter") / "flutter" / "bin" / "flutter", "recorder");
    pack("flutter", "flutter_infra_release/releases/" + kFlutterArchive);
    Json index = {{"base_url", "https://storage.googleapis.com/flutter_infra_release/releases"},
                  {"current_release", {{"beta", "b1"}, {"stable", "s1"}}},
                  {"releases",
                   {{{"hash", "s1"}, {"version", "3.24.0"}, {"dart_sdk_arch", "arm64"}, {"archive", "stable/linux/arm.tar.xz"}},
                    {{"hash", "s1"}, {"version", "3.24.0"}, {"dart_sdk_arch", "x64"}, {"archive", kFlutterArchive},
                     {"sha256", sha256}}}}};
    SetupHome::write(mirror_root() / "flutter_infra_release" / "releases" / "releases_linux.json", index.dump());
  }
  fs::path target() const { return home_.path() / "development" / "flutter"; }
};

TEST_F(FlutterInstall, EndToEndWithTheOldSdkMovedAside) {
  serve_flutter();
  SetupHome::write(target() / "old-marker", "old");
  home_.env().set("KS_FAKE_ENV", "PUB_HOSTED_URL FLUTTER_STORAGE_BASE_URL");
  const auto outcome = install("flutter");
  ASSERT_TRUE(outcome.has_value()) << outcome.error();
  EXPECT_EQ(outcome->kind, InstallOutcome::Kind::installed);

  const auto warnings = log_lines("warn");
  ASSERT_EQ(warnings.size(), 1u);
  const auto backup = rx::Regex::fixed("^旧目录已备份到 (.*/development/flutter\\.bak-[0-9]{14})$").find(warnings[0]);
  ASSERT_TRUE(backup) << warnings[0];
  EXPECT_TRUE(fs::exists(fs::path(std::string(*backup->group(warnings[0], 1))) / "old-marker"));
  EXPECT_TRUE(fs::is_regular_file(target() / "bin" / "flutter"));
  EXPECT_FALSE(fs::exists(target() / "old-marker"));

  EXPECT_EQ(calls("flutter"), (std::vector<std::vector<std::string>>{{"--disable-analytics"}, {"--version"}}));
  for (const auto& env : calls("flutter@env")) {
    EXPECT_EQ(env, (std::vector<std::string>{"PUB_HOSTED_URL=" + mirror_->base_url(),
                                             "FLUTTER_STORAGE_BASE_URL=" + mirror_->base_url()}));
  }
  EXPECT_EQ(user_variable("PUB_HOSTED_URL"), mirror_->base_url());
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

TEST_F(FlutterInstall, ChecksumMismatchKeepsTheOldSdk) {
  serve_flutter(std::string(64, 'f'));
  SetupHome::write(target() / "old-marker", "old");
  const auto outcome = install("flutter");
  ASSERT_FALSE(outcome.has_value());
  EXPECT_EQ(outcome.error(), "下载的文件校验失败，请重试");
  EXPECT_TRUE(fs::exists(target() / "old-marker"));
}

struct ReleaseCase {
  const char* name;
  Json index;
  std::string expected;  // "url|label", or the message
};

class StableRelease : public test::InstallFixture, public testing::WithParamInterface<ReleaseCase> {};

TEST_P(StableRelease, PicksTheStableArchive) {
  const ReleaseCase& c = GetParam();
  SetupHome::write(mirror_root() / "flutter_infra_release" / "releases" / "releases_linux.json",
                   c.index.is_string() ? c.index.get<std::string>() : c.index.dump());
  const auto release = flutter_stable_release();
  const std::string got = release ? release->url.substr(mirror_->base_url().size()) + "|" + release->label : release.error();
  // A parser's message is only checked for its beginning.
  if (c.expected.ends_with(": ")) {
    EXPECT_TRUE(got.starts_with(c.expected)) << got;
  } else {
    EXPECT_EQ(got, c.expected);
  }
}

Json release(const char* hash, const char* arch, Json archive, Json version = "3.24.0") {
  return {{"hash", hash}, {"dart_sdk_arch", arch}, {"archive", std::move(archive)}, {"version", std::move(version)}};
}

INSTANTIATE_TEST_SUITE_P(
    Installers, StableRelease,
    testing::Values(
        ReleaseCase{"X64AfterArm",
                    {{"current_release", {{"stable", "h"}}},
                     {"releases", {release("h", "arm64", "a.tar.xz"), release("h", "x64", "x.tar.xz"), release("o", "x64", "o")}}},
                    "/flutter_infra_release/releases/x.tar.xz|3.24.0 (x64)"},
        ReleaseCase{"OnlyArmStillSaysX64",
                    {{"current_release", {{"stable", "h"}}}, {"releases", {release("h", "arm64", "a.tar.xz", nullptr)}}},
                    "/flutter_infra_release/releases/a.tar.xz| (x64)"},
        ReleaseCase{"NoCurrentRelease", {{"releases", Json::array()}}, "没有找到 stable 版本"},
        ReleaseCase{"StableNotAString", {{"current_release", {{"stable", 1}}}}, "没有找到 stable 版本"},
        ReleaseCase{"NoMatchingRelease", {{"current_release", {{"stable", "h"}}}, {"releases", {release("o", "x64", "o")}}},
                    "没有找到适合本机的 Flutter 安装包"},
        ReleaseCase{"ReleasesNotAnArray", {{"current_release", {{"stable", "h"}}}, {"releases", "x"}},
                    "没有找到适合本机的 Flutter 安装包"},
        ReleaseCase{"ArchiveNotAString", {{"current_release", {{"stable", "h"}}}, {"releases", {release("h", "x64", 5)}}},
                    "版本信息缺少下载地址"},
        ReleaseCase{"NotJson", "{oops", "解析 Flutter 版本列表失败: "}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FlutterInstall, ArchiveNameFromTheIndexMustBeAPlainFileName) {
  Json index = {{"current_release", {{"stable", "h"}}}, {"releases", {release("h", "x64", "stable/..\\..\\evil")}}};
  SetupHome::write(mirror_root() / "flutter_infra_release" / "releases" / "releases_linux.json", index.dump());
  const auto outcome = install("flutter");
  ASSERT_FALSE(outcome.has_value());
  EXPECT_EQ(outcome.error(), "版本信息中的下载文件名无效: ..\\..\\evil");
}

class AndroidInstall : public Installers {
 protected:
  void SetUp() override {
    Installers::SetUp();
    SetupHome::write(jdk() / "bin" / "keytool", "#!/bin/sh\n", true);
    home_.env().set("JAVA_HOME", jdk().string());
    tree_script(fs::path("android") / "cmdline-tools" / "bin" / "sdkmanager", "sdkmanager");
    pack("android", "android/repository/commandlinetools-linux-13114758_latest.zip");
  }
  fs::path jdk() const { return home_.path() / "jdk"; }
  fs::path sdk() const { return home_.local() / "Android" / "Sdk"; }
};

TEST_F(AndroidInstall, CleanMachineEndToEnd) {
  const auto outcome = install("android");
  ASSERT_TRUE(outcome.has_value()) << outcome.error();
  EXPECT_TRUE(fs::is_regular_file(sdk() / "cmdline-tools" / "latest" / "bin" / "sdkmanager"));
  const std::string root = "--sdk_root=" + sdk().string();
  EXPECT_EQ(calls("sdkmanager"),
            (std::vector<std::vector<std::string>>{{root, "--licenses", "JAVA_HOME=" + jdk().string(), "yes=60"},
                                                   {root, "platform-tools", "JAVA_HOME=" + jdk().string()}}));
  EXPECT_EQ(platform::env_get("ANDROID_HOME"), sdk().string());
  EXPECT_TRUE(platform::env_get("PATH")->starts_with((sdk() / "platform-tools").string() + ":"));
  EXPECT_EQ(user_variable("ANDROID_HOME"), sdk().string());
  EXPECT_EQ(build_env_report().androidSdk, sdk().string());
  EXPECT_FALSE(fs::exists(setup_folder() / "cmdline-tools.zip"));

  const auto again = install("android");
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(again->note, "已安装，无需重复安装");
}

TEST_F(AndroidInstall, ExistingSdkManagerIsUsedAndALicenceFailureIsNotFatal) {
  const fs::path other = home_.path() / "other-sdk";
  fs::create_directories(other / "platform-tools");
  fs::create_directories(other / "cmdline-tools");
  fs::copy(trees() / "android" / "cmdline-tools", other / "cmdline-tools" / "latest", fs::copy_options::recursive);
  home_.env().set("ANDROID_HOME", other.string());
  home_.env().set("KS_FAKE_LICENSES_EXIT", "1");
  const auto outcome = install("android");
  ASSERT_TRUE(outcome.has_value()) << outcome.error();
  EXPECT_EQ(calls("sdkmanager").size(), 2u);
  EXPECT_TRUE(mirror_->requested_paths().empty());
}

TEST_F(AndroidInstall, NeedsAJdkFirst) {
  home_.env().unset("JAVA_HOME");
  const auto outcome = install("android");
  ASSERT_FALSE(outcome.has_value());
  EXPECT_EQ(outcome.error(), "需要先安装 JDK");
  EXPECT_TRUE(mirror_->requested_paths().empty());
}

TEST_F(Installers, WingetPackages) {
  fake_tool("winget");
  const auto vs = install("vs");
  ASSERT_TRUE(vs.has_value()) << vs.error();
  EXPECT_EQ(vs->kind, InstallOutcome::Kind::installed);
  EXPECT_EQ(calls("winget"),
            (std::vector<std::vector<std::string>>{
                {"install", "--id", "Microsoft.VisualStudio.2022.BuildTools", "-e", "--accept-package-agreements",
                 "--accept-source-agreements", "--override",
                 "--wait --passive --add Microsoft.VisualStudio.Workload.VCTools --includeRecommended"}}));

  answer("winget", "", 1);
  EXPECT_EQ(install("git").error(), "winget 安装失败，请查看日志");

  fake_tool("git");
  const auto git = install("git");
  ASSERT_TRUE(git.has_value());
  EXPECT_EQ(git->note, "已安装，无需重复安装");
  EXPECT_EQ(calls("winget").size(), 2u);
}

TEST_F(Installers, NoWingetOpensTheStore) {
  fake_tool("cmd");
  const auto outcome = install("git");
  ASSERT_TRUE(outcome.has_value());
  EXPECT_EQ(outcome->kind, InstallOutcome::Kind::manual_step);
  EXPECT_EQ(outcome->note, "系统缺少 winget，已打开微软商店「应用安装程序」，安装后再点一次");
  // The store is opened without waiting.
  for (int i = 0; i < 200 && calls("cmd").empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(calls("cmd"), (std::vector<std::vector<std::string>>{
                              {"/C", "start", "ms-windows-store://pdp/?ProductId=9NBLGGH4NNS1"}}));
}

TEST_F(Installers, MacOnlyAndUnknownItems) {
  for (const std::string id : {"xcode", "cocoapods"}) {
    const auto outcome = install(id);
    ASSERT_TRUE(outcome.has_value());
    EXPECT_EQ(outcome->note, "只在 Mac 上需要");
  }
  EXPECT_EQ(install("node").error(), "未知的安装项 node");
}

TEST_F(Installers, SetupFolderThatCannotBeMadeFailsEveryItem) {
  SetupHome::write(home_.path() / "not-a-folder", "x");
  home_.env().set("TMPDIR", (home_.path() / "not-a-folder").string());
  for (const std::string id : {"xcode", "jdk"}) {
    const auto outcome = install(id);
    ASSERT_FALSE(outcome.has_value()) << id;
    EXPECT_TRUE(outcome.error().starts_with("创建临时目录失败: ")) << outcome.error();
  }
}

}  // namespace
}  // namespace ks
