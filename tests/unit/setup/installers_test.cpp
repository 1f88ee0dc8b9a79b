#include "setup/installers.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "installers_fixture.h"
#include "platform/environment.h"
#include "platform/known_folders.h"
#include "setup/downloads.h"
#include "setup/java_locator.h"
#include "setup/mirror_indexes.h"

namespace ks {
namespace {

namespace fs = std::filesystem;
using test::AndroidInstall;
using test::FlutterInstall;
using test::Installers;
using test::SetupHome;

TEST(JdkVersions, OrderByVersionNumbersThenBuild) {
  const std::vector<std::string> ordered = {"17.0.2_8", "17.0.9_9", "17.0.12_7", "17.0.20_8", "17.0.20.1_1"};
  for (std::size_t i = 0; i + 1 < ordered.size(); ++i) {
    EXPECT_TRUE(is_older_jdk_version(ordered[i], ordered[i + 1])) << ordered[i] << " < " << ordered[i + 1];
    EXPECT_FALSE(is_older_jdk_version(ordered[i + 1], ordered[i])) << ordered[i + 1] << " > " << ordered[i];
  }
}

// Downloads refused before anything is unpacked: what the mirror serves is
// never read as an archive.
TEST_F(Installers, JdkDownloadsWithoutTheirPublishedDigestAreRefused) {
  struct Case {
    const char* name;
    bool mirror_listing;   // else the vendor API
    std::string checksum;  // the published digest
    bool asset_list;
    std::string message;
  };
  // The first two cases publish a digest that the served bytes do not have. The third publishes
  // none that can be fetched, and its different message shows that a missing digest stops the
  // install just as a wrong one does.
  const Case cases[] = {
      {"mirror digest differs", true, std::string(64, 'a') + "  " + test::jdk_archive("17.0.12_7"), true,
       "下载的文件校验失败，请重试"},
      {"vendor checksum differs", false, std::string(64, 'c'), true, "下载的文件校验失败，请重试"},
      {"no vendor asset list", false, std::string(64, 'c'), false, "无法获取 JDK 安装包的校验值，请稍后重试"},
  };
  for (const Case& c : cases) {
    // The cases share one fixture. Without this, the listing from the first case would still be
    // there for the vendor cases, which need the mirror to have none.
    fs::remove_all(mirror_root());
    if (c.mirror_listing) {
      SetupHome::write(mirror_root() / test::jdk_listing_folder() / test::jdk_archive("17.0.12_7"), "downloaded bytes");
      serve_jdk_listing(c.checksum);
    } else {
      SetupHome::write(mirror_root() / "github" / "jdk.bin", "downloaded bytes");
      serve_vendor_jdk("github/jdk.bin", c.checksum);
      // Removed after serve_vendor_jdk has written it: the redirect to the archive still works,
      // and only the source of the checksum is gone.
      if (!c.asset_list) fs::remove(mirror_root() / "v3" / "assets" / "latest" / "17" / "hotspot");
    }
    const auto outcome = install("jdk");
    ASSERT_FALSE(outcome.has_value()) << c.name;
    EXPECT_EQ(outcome.error(), c.message) << c.name;
    // Nothing of a JDK may remain: no keytool to find, no JAVA_HOME and not even the parent folder
    // of the installed JDKs.
    EXPECT_FALSE(find_keytool().has_value()) << c.name;
    EXPECT_FALSE(platform::env_get("JAVA_HOME").has_value()) << c.name;
    EXPECT_FALSE(fs::exists(home_.local() / "Programs" / "Java")) << c.name;
  }
}

TEST_F(FlutterInstall, ChecksumMismatchKeepsTheOldSdk) {
  serve_flutter_index(std::string(64, 'f'));
  // Plain bytes are enough here, because the digest is compared before the download is unpacked.
  // Their SHA-256 is not the 64 f's that the index names.
  SetupHome::write(mirror_root() / "flutter_infra_release" / "releases" / test::flutter_archive(), "downloaded bytes");
  // Stands for an SDK installed earlier. If the target were cleared before the new download had
  // passed its check, this file would be lost and the user left without a working SDK.
  SetupHome::write(target() / "old-marker", "old");
  const auto outcome = install("flutter");
  ASSERT_FALSE(outcome.has_value());
  EXPECT_EQ(outcome.error(), "下载的文件校验失败，请重试");
  EXPECT_TRUE(fs::exists(target() / "old-marker"));
}

struct ReleaseCase {
  const char* name;
  // A JSON string here is written to the mirror as raw text, not dumped. That lets a case serve
  // broken JSON: dumping "{oops" would add quotes and make it a valid document.
  Json index;
  std::string expected;  // "url|label", or the message
};

// Based on InstallFixture and not on Installers, since these cases only need the mirror and call
// flutter_stable_release themselves.
class StableRelease : public test::InstallFixture, public testing::WithParamInterface<ReleaseCase> {};

TEST_P(StableRelease, PicksTheStableArchive) {
  const ReleaseCase& c = GetParam();
  SetupHome::write(mirror_root() / test::flutter_index_file(),
                   c.index.is_string() ? c.index.get<std::string>() : c.index.dump());
  const auto release = flutter_stable_release();
  // The mirror's base address is cut off so that the expected text does not depend on where the
  // mirror runs. A success reads like "/flutter_infra_release/releases/x.tar.xz|3.24.0 (x64)", a
  // failure is the bare message.
  const std::string got =
      release ? release->url.substr(mirror_->base_url().size()) + "|" + release->label : release.error();
  // A parser's message is only checked for its beginning.
  if (c.expected.ends_with(": ")) {
    // An expected text ending in a colon and a space selects this comparison; NotJson is the only
    // such case.
    EXPECT_TRUE(got.starts_with(c.expected)) << got;
  } else {
    EXPECT_EQ(got, c.expected);
  }
}

using test::flutter_index;
using test::release;

// The 2.x years: a commit reaches beta first and is listed again when it is
// promoted to stable, the beta entry first.
const Json kPromotedCommit = flutter_index("4cc385b4b84ac2f816d939a49ea1f328c4e0b48e",
                                           {release("4cc385b4b84ac2f816d939a49ea1f328c4e0b48e", "beta", "x64",
                                                    "beta/linux/flutter_linux_2.5.0-beta.tar.xz", "2.5.0"),
                                            release("4cc385b4b84ac2f816d939a49ea1f328c4e0b48e", "stable", "x64",
                                                    "stable/linux/flutter_linux_2.5.0-stable.tar.xz", "2.5.0"),
                                            release("f4abaa0735eba4dfd8f33f73363911d63931fe03", "stable", "x64",
                                                    "stable/linux/flutter_linux_2.2.3-stable.tar.xz", "2.2.3")});

// An entry is taken when it has the current stable commit and is on the stable channel, with x64
// preferred to an arm64 entry listed earlier. The messages tell how far the search got: no usable
// stable commit, no matching entry, or an entry whose archive is not a string. The names become
// part of the test names, so they must be unique and hold only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Installers, StableRelease,
    testing::Values(
        ReleaseCase{"X64AfterArm",
                    flutter_index("h", {release("h", "stable", "arm64", "a.tar.xz"),
                                        release("h", "stable", "x64", "x.tar.xz"), release("o", "stable", "x64", "o")}),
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
        ReleaseCase{"ReleasesNotAnArray",
                    {{"current_release", {{"stable", "h"}}}, {"releases", "x"}},
                    "没有找到适合本机的 Flutter 安装包"},
        ReleaseCase{"ArchiveNotAString", flutter_index("h", {release("h", "stable", "x64", 5)}),
                    "版本信息缺少下载地址"},
        ReleaseCase{"NotJson", "{oops", "解析 Flutter 版本列表失败: "}),
    [](const auto& info) { return std::string(info.param.name); });

// The file name is what follows the last slash, here "..\..\evil". Backslashes separate folders on
// Windows, so joining it to the download folder would lead two levels up. No archive is served,
// and the error quotes the name, so the refusal comes from the name itself.
TEST_F(FlutterInstall, ArchiveNameFromTheIndexMustBeAPlainFileName) {
  Json index = flutter_index("h", {release("h", "stable", "x64", "stable/..\\..\\evil")});
  SetupHome::write(mirror_root() / test::flutter_index_file(), index.dump());
  const auto outcome = install("flutter");
  ASSERT_FALSE(outcome.has_value());
  EXPECT_EQ(outcome.error(), "版本信息中的下载文件名无效: ..\\..\\evil");
}

// Without the test's digest the published SHA-1 of the pinned archive holds,
// which what the mirror serves does not have: it is refused like any altered
// download.
TEST_F(AndroidInstall, ToolsArchiveWithoutThePublishedDigestIsRefused) {
  SetupHome::write(mirror_root() / tools_archive(), "downloaded bytes");
  const auto outcome = install("android");
  ASSERT_FALSE(outcome.has_value());
  EXPECT_EQ(outcome.error(), "下载的文件校验失败，请重试");
  // The log gives the digest that was expected, which the short message to the user leaves out.
  EXPECT_THAT(log_lines("stderr"),
              testing::Contains("SHA-1 应为 " + std::string(kHostDownloadNames.android_tools_sha1)));
  EXPECT_FALSE(fs::exists(sdk() / "cmdline-tools"));
  // The refused download is deleted as well, so no later run can find it in the setup folder.
  EXPECT_FALSE(fs::exists(setup_folder().value() / "cmdline-tools.zip"));
  EXPECT_TRUE(calls("sdkmanager").empty());
}

TEST_F(AndroidInstall, NeedsAJdkFirst) {
  home_.env().unset("JAVA_HOME");
  const auto outcome = install("android");
  ASSERT_FALSE(outcome.has_value());
  EXPECT_EQ(outcome.error(), "需要先安装 JDK");
  // The JDK is looked for before the first request, so the user does not wait for a download that
  // could not be used.
  EXPECT_TRUE(mirror_->requested_paths().empty());
}

TEST_F(Installers, WingetPackages) {
  fake_tool("winget");
  const auto vs = install("vs");
  ASSERT_TRUE(vs.has_value()) << vs.error();
  EXPECT_EQ(vs->kind, InstallOutcome::Kind::installed);
  // The text after --override must reach winget as one argument, spaces included, because winget
  // hands it on to the package's own installer. Split up, its options would be read as winget's.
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
  // One call for vs and one for the failed git install; the last install added none.
  EXPECT_EQ(calls("winget").size(), 2u);
}

// Items for another system count as a success with a note, so they do not show as failed. Only an
// unknown id is an error.
TEST_F(Installers, MacOnlyAndUnknownItems) {
  for (const std::string id : {"xcode", "cocoapods"}) {
    const auto outcome = install(id);
    ASSERT_TRUE(outcome.has_value());
    EXPECT_EQ(outcome->note, "只在 Mac 上需要");
  }
  EXPECT_EQ(install("node").error(), "未知的安装项 node");
}

// Downloads never fall back to the working folder: without a temporary
// folder, or with a file where the setup folder goes, every item fails.
TEST_F(Installers, SetupFolderThatCannotBeMadeFailsEveryItem) {
  struct Case {
    fs::path temp;
    std::string message;
  };
  SetupHome::write(home_.path() / "not-a-folder", "x");
  // Written while the temporary folder is still the fixture's own, before the loop changes it. The
  // second case returns to that folder and finds this file where the setup folder should go.
  SetupHome::write(platform::temp_folder().value() / "kestrin-setup", "x");
  const std::vector<Case> cases{
      {home_.path() / "not-a-folder", "无法取得临时文件夹: "},
      {home_.temp(), "创建临时目录失败: "},
  };
  for (const Case& c : cases) {
    home_.set_temp(c.temp);
    // "xcode" downloads nothing and otherwise succeeds with a note. Its failure here shows that
    // the setup folder is made before the item is looked at.
    for (const std::string id : {"xcode", "jdk"}) {
      const auto outcome = install(id);
      ASSERT_FALSE(outcome.has_value()) << id;
      EXPECT_TRUE(outcome.error().starts_with(c.message)) << outcome.error();
    }
  }
  EXPECT_FALSE(fs::exists(fs::current_path() / "kestrin-setup")) << "nothing in the working folder";
}

}  // namespace
}  // namespace ks
