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
#include "setup/mirror_indexes.h"
#include "util/files.h"
#include "util/json.h"
#include "util/regex.h"

namespace ks {
namespace {

namespace fs = std::filesystem;
using test::SetupHome;

const std::string kJdkListing = "Adoptium/17/jdk/x64/linux/";
const std::string kJdkFile = "OpenJDK17U-jdk_x64_linux_hotspot_17.0.12_7.tar.gz";

// One row of the mirror's folder listing, as its index page writes it.
std::string listing_row(const std::string& name, const char* size, const char* date) {
  return "<tr><td class=\"link\"><a href=\"" + name + "\" title=\"" + name + "\">" + name +
         "</a></td><td class=\"size\">" + size + "</td><td class=\"date\">" + date + "</td></tr>\n";
}

// The mirror's listing of the JDK 17 folder: archives in text order, each
// with its digest file except the newest respin, which is still syncing.
std::string jdk_listing() {
  std::string rows;
  const std::string prefix = "OpenJDK17U-jdk_x64_linux_hotspot_";
  rows += listing_row(prefix + "17.0.12_7.tar.gz", "180.1 MiB", "2024-07-18 03:14");
  rows += listing_row(prefix + "17.0.12_7.tar.gz.json", "1.2 KiB", "2024-07-18 03:14");
  rows += listing_row(prefix + "17.0.12_7.tar.gz.sha256.txt", "116 B", "2024-07-18 03:14");
  rows += listing_row(prefix + "17.0.12_7.tar.gz.sig", "310 B", "2024-07-18 03:14");
  rows += listing_row(prefix + "17.0.20.1_1.tar.gz", "181.4 MiB", "2026-07-30 02:01");
  rows += listing_row(prefix + "17.0.20.1_1.tar.gz.json", "1.2 KiB", "2026-07-30 02:01");
  rows += listing_row(prefix + "17.0.9_9.tar.gz", "179.6 MiB", "2023-10-19 01:52");
  rows += listing_row(prefix + "17.0.9_9.tar.gz.sha256.txt", "115 B", "2023-10-19 01:52");
  return "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Index of /Adoptium/17/jdk/x64/linux/</title>"
         "</head>\n<body><h1>Index of /Adoptium/17/jdk/x64/linux/</h1>\n<table id=\"list\"><thead><tr>"
         "<th style=\"width:55%\"><a href=\"?C=N&amp;O=A\">File Name</a></th><th style=\"width:20%\">"
         "<a href=\"?C=S&amp;O=A\">File Size</a></th><th style=\"width:25%\"><a href=\"?C=M&amp;O=A\">Date</a>"
         "</th></tr></thead>\n<tbody>\n<tr><td class=\"link\"><a href=\"../\">Parent directory/</a></td>"
         "<td class=\"size\">-</td><td class=\"date\">-</td></tr>\n" +
         rows + "</tbody></table></body></html>\n";
}

// The vendor API's asset list for the latest JDK 17 (its shape, trimmed to
// a few members), naming `checksum` for the Linux x64 JDK and other digests
// for the other packages it lists beside it.
Json vendor_assets(const std::string& checksum) {
  const auto asset = [](const char* image_type, const char* os, const std::string& sum) {
    const std::string name = std::string("OpenJDK17U-") + image_type + "_x64_" + os + "_hotspot_17.0.13_11.tar.gz";
    const std::string link = "https://github.com/adoptium/temurin17-binaries/releases/download/jdk-17.0.13%2B11/" + name;
    return Json{{"binary",
                 {{"architecture", "x64"},
                  {"heap_size", "normal"},
                  {"image_type", image_type},
                  {"jvm_impl", "hotspot"},
                  {"os", os},
                  {"package",
                   {{"checksum", sum},
                    {"checksum_link", link + ".sha256.txt"},
                    {"download_count", 1234},
                    {"link", link},
                    {"metadata_link", link + ".json"},
                    {"name", name},
                    {"signature_link", link + ".sig"},
                    {"size", 187654321}}},
                  {"project", "jdk"},
                  {"scm_ref", "jdk-17.0.13+11_adopt"},
                  {"updated_at", "2024-10-16T12:34:56Z"}}},
                {"release_link", "https://github.com/adoptium/temurin17-binaries/releases/tag/jdk-17.0.13%2B11"},
                {"release_name", "jdk-17.0.13+11"},
                {"vendor", "eclipse"},
                {"version", {{"build", 11}, {"major", 17}, {"minor", 0}, {"security", 13}, {"openjdk_version", "17.0.13+11"}, {"semver", "17.0.13+11"}}}};
  };
  return Json::array({asset("jre", "linux", std::string(64, '1')), asset("jdk", "windows", std::string(64, '2')),
                      asset("jdk", "linux", checksum)});
}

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
  // The mirror's JDK folder: its listing, and the archive of the newest
  // version there that has a digest file, with that file.
  void serve_jdk(const std::string& top = "jdk-17.0.12+7/bin/keytool") {
    SetupHome::write(trees() / "jdk" / top, "#!/bin/sh\n", true);
    pack("jdk", kJdkListing + kJdkFile);
    SetupHome::write(mirror_root() / kJdkListing / "index.html", jdk_listing());
    SetupHome::write(mirror_root() / kJdkListing / (kJdkFile + ".sha256.txt"),
                     mirror_digest(kJdkListing + kJdkFile) + "  " + kJdkFile + "\n");
  }
  // The vendor's latest JDK behind its API's redirect, and its asset list.
  void serve_vendor_jdk(const std::optional<std::string>& checksum) {
    SetupHome::write(trees() / "jdk" / "jdk-17.0.13+11" / "bin" / "keytool", "#!/bin/sh\n", true);
    const std::string file = "github/OpenJDK17U-jdk_x64_linux_hotspot_17.0.13_11.tar.gz";
    pack("jdk", file);
    mirror_->redirect(kVendorBinary, "/" + file);
    SetupHome::write(mirror_root() / "v3" / "assets" / "latest" / "17" / "hotspot",
                     vendor_assets(checksum.value_or(mirror_digest(file))).dump());
  }
  static constexpr const char* kVendorBinary = "/v3/binary/latest/17/ga/linux/x64/jdk/hotspot/normal/eclipse";
  fs::path installed_jdk() const { return home_.local() / "Programs" / "Java" / "jdk-17.0.12+7"; }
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

TEST(JdkVersions, OrderByVersionNumbersThenBuild) {
  const std::vector<std::string> ordered = {"17.0.2_8", "17.0.9_9", "17.0.12_7", "17.0.20_8", "17.0.20.1_1"};
  for (std::size_t i = 0; i + 1 < ordered.size(); ++i) {
    EXPECT_TRUE(is_older_jdk_version(ordered[i], ordered[i + 1])) << ordered[i] << " < " << ordered[i + 1];
    EXPECT_FALSE(is_older_jdk_version(ordered[i + 1], ordered[i])) << ordered[i + 1] << " > " << ordered[i];
  }
}

TEST_F(Installers, JdkFromTheVendorApiCheckedAgainstItsPublishedChecksum) {
  struct Case {
    const char* name;
    std::optional<std::string> checksum;  // the asset list's; nothing: the archive's own
    bool asset_list;
    std::string message;  // empty: installed
  };
  const Case cases[] = {
      {"matching checksum", std::nullopt, true, ""},
      {"another checksum", std::string(64, 'c'), true, "下载的文件校验失败，请重试"},
      {"no asset list", std::nullopt, false, "无法获取 JDK 安装包的校验值，请稍后重试"},
  };
  for (const Case& c : cases) {
    fs::remove_all(home_.local() / "Programs");
    serve_vendor_jdk(c.checksum);
    if (!c.asset_list) fs::remove(mirror_root() / "v3" / "assets" / "latest" / "17" / "hotspot");
    const auto outcome = install("jdk");
    if (c.message.empty()) {
      ASSERT_TRUE(outcome.has_value()) << c.name << ": " << outcome.error();
      EXPECT_TRUE(requested(kVendorBinary)) << c.name;
      EXPECT_TRUE(find_keytool().has_value()) << c.name;
      continue;
    }
    ASSERT_FALSE(outcome.has_value()) << c.name;
    EXPECT_EQ(outcome.error(), c.message) << c.name;
    EXPECT_FALSE(find_keytool().has_value()) << c.name;
  }
}

TEST_F(Installers, JdkFailuresLeaveNoJdk) {
  struct Case {
    const char* name;
    std::string top;
    std::optional<std::string> sha256;
    std::string message;
  };
  const Case cases[] = {
      {"no bin", "jdk-17.0.12+7/lib/x", std::nullopt, "解压后没有找到 JDK"},
      {"published digest differs", "jdk-17.0.12+7/bin/keytool", std::string(64, 'a') + "  " + kJdkFile,
       "下载的文件校验失败，请重试"},
      {"another folder than a JDK's", "myproj/notes.txt", std::nullopt, "压缩包中有不安全的路径: myproj"},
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

// One entry of Flutter's release index, with the members it publishes.
Json release(const char* hash, const char* channel, const char* arch, Json archive, Json version = "3.24.0",
             std::string sha256 = std::string(64, 'e')) {
  return {{"hash", hash},
          {"channel", channel},
          {"version", std::move(version)},
          {"dart_sdk_version", "3.5.0"},
          {"dart_sdk_arch", arch},
          {"release_date", "2024-08-06T19:21:36.347467Z"},
          {"archive", std::move(archive)},
          {"sha256", std::move(sha256)}};
}

// Flutter's release index (releases_linux.json) with these releases, newest
// first, and `stable` as the stable channel's current commit.
Json flutter_index(const char* stable, Json releases) {
  return {{"base_url", "https://storage.googleapis.com/flutter_infra_release/releases"},
          {"current_release", {{"beta", "b0d5a6a1f3a1ae4ea52ee4c2eb8e1fdb5d2fd9e4"}, {"dev", "d1e2b3d6e1d1ae4e"}, {"stable", stable}}},
          {"releases", std::move(releases)}};
}

class FlutterInstall : public Installers {
 protected:
  void serve_flutter(const std::string& sha256 = "") {
    tree_script(fs::path("flutter") / "flutter" / "bin" / "flutter", "recorder");
    pack("flutter", "flutter_infra_release/releases/" + kFlutterArchive);
    Json index = flutter_index("s1", {release("s1", "stable", "arm64", "stable/linux/arm.tar.xz"),
                                      release("s1", "stable", "x64", kFlutterArchive, "3.24.0", sha256)});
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

// The 2.x years: a commit reaches beta first and is listed again when it is
// promoted to stable, the beta entry first.
const Json kPromotedCommit = flutter_index(
    "4cc385b4b84ac2f816d939a49ea1f328c4e0b48e",
    {release("4cc385b4b84ac2f816d939a49ea1f328c4e0b48e", "beta", "x64", "beta/linux/flutter_linux_2.5.0-beta.tar.xz", "2.5.0"),
     release("4cc385b4b84ac2f816d939a49ea1f328c4e0b48e", "stable", "x64", "stable/linux/flutter_linux_2.5.0-stable.tar.xz",
             "2.5.0"),
     release("f4abaa0735eba4dfd8f33f73363911d63931fe03", "stable", "x64", "stable/linux/flutter_linux_2.2.3-stable.tar.xz",
             "2.2.3")});

INSTANTIATE_TEST_SUITE_P(
    Installers, StableRelease,
    testing::Values(
        ReleaseCase{"X64AfterArm",
                    flutter_index("h", {release("h", "stable", "arm64", "a.tar.xz"), release("h", "stable", "x64", "x.tar.xz"),
                                        release("o", "stable", "x64", "o")}),
                    "/flutter_infra_release/releases/x.tar.xz|3.24.0 (x64)"},
        ReleaseCase{"OnlyArmNamesArm", flutter_index("h", {release("h", "stable", "arm64", "a.tar.xz")}),
                    "/flutter_infra_release/releases/a.tar.xz|3.24.0 (arm64)"},
        ReleaseCase{"BetaListedFirstForTheSameCommit", kPromotedCommit,
                    "/flutter_infra_release/releases/stable/linux/flutter_linux_2.5.0-stable.tar.xz|2.5.0 (x64)"},
        ReleaseCase{"CommitOnlyOnBeta",
                    flutter_index("h", {release("h", "beta", "x64", "b.tar.xz"), release("o", "stable", "x64", "o")}),
                    "没有找到适合本机的 Flutter 安装包"},
        ReleaseCase{"NoCurrentRelease", {{"releases", Json::array()}}, "没有找到 stable 版本"},
        ReleaseCase{"StableNotAString", {{"current_release", {{"stable", 1}}}}, "没有找到 stable 版本"},
        ReleaseCase{"NoMatchingRelease", flutter_index("h", {release("o", "stable", "x64", "o")}),
                    "没有找到适合本机的 Flutter 安装包"},
        ReleaseCase{"ReleasesNotAnArray", {{"current_release", {{"stable", "h"}}}, {"releases", "x"}},
                    "没有找到适合本机的 Flutter 安装包"},
        ReleaseCase{"ArchiveNotAString", flutter_index("h", {release("h", "stable", "x64", 5)}), "版本信息缺少下载地址"},
        ReleaseCase{"NotJson", "{oops", "解析 Flutter 版本列表失败: "}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FlutterInstall, ArchiveNameFromTheIndexMustBeAPlainFileName) {
  Json index = flutter_index("h", {release("h", "stable", "x64", "stable/..\\..\\evil")});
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
    pack("android", kToolsArchive);
    // The stand-in archive's own digest in place of the published one.
    home_.env().set("KS_ANDROID_TOOLS_SHA1", mirror_digest(kToolsArchive, DigestKind::sha1));
  }
  static constexpr const char* kToolsArchive = "android/repository/commandlinetools-linux-13114758_latest.zip";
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

// Without the test's digest the published SHA-1 of the pinned archive holds,
// which the stand-in does not have: it is refused like any altered download.
TEST_F(AndroidInstall, ToolsArchiveWithoutThePublishedDigestIsRefused) {
  home_.env().unset("KS_ANDROID_TOOLS_SHA1");
  const auto outcome = install("android");
  ASSERT_FALSE(outcome.has_value());
  EXPECT_EQ(outcome.error(), "下载的文件校验失败，请重试");
  EXPECT_THAT(log_lines("stderr"), testing::Contains("SHA-1 应为 5fdcc763663eefb86a5b8879697aa6088b041e70"));
  EXPECT_FALSE(fs::exists(sdk() / "cmdline-tools"));
  EXPECT_FALSE(fs::exists(setup_folder() / "cmdline-tools.zip"));
  EXPECT_TRUE(calls("sdkmanager").empty());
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
