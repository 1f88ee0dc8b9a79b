#include "setup/env_report.h"

#include <gtest/gtest.h>

#include "install_fixture.h"
#include "platform/environment.h"
#include "util/json.h"

namespace ks {
namespace {

namespace fs = std::filesystem;
using test::SetupHome;

class EnvReportTest : public test::InstallFixture {
 protected:
  fs::path sdk() const { return home_.path() / "flutter"; }
  // A Flutter SDK whose bin folder is on the program's PATH.
  void install_fake_flutter() {
    fs::create_directories(sdk() / "bin");
    link_tool(test::fake_tools_dir() / "recorder", "../flutter/bin/flutter");
    home_.env().set("PATH", home_.tools().string() + ":" + (sdk() / "bin").string());
  }
  fs::path vswhere() const {
    return home_.windows_root() / "Program Files (x86)" / "Microsoft Visual Studio" / "Installer" / "vswhere.exe";
  }
};

struct VersionCase {
  const char* name;
  std::optional<std::string> version_file;  // bin/cache/flutter.version.json
  std::string flutter_output;               // of "flutter --version --machine"
  std::string flutter_version;
  std::string dart_version;
  bool flutter_runs;
};

class FlutterVersions : public EnvReportTest, public testing::WithParamInterface<VersionCase> {};

TEST_P(FlutterVersions, ComeFromTheVersionFileElseFromFlutter) {
  const VersionCase& c = GetParam();
  install_fake_flutter();
  if (c.version_file) SetupHome::write(sdk() / "bin" / "cache" / "flutter.version.json", *c.version_file);
  answer("flutter", c.flutter_output);

  const EnvReport report = build_env_report();
  EXPECT_EQ(report.flutterPath, (sdk() / "bin" / "flutter").string());
  EXPECT_EQ(report.flutterVersion, c.flutter_version);
  EXPECT_EQ(report.dartVersion, c.dart_version);
  const auto runs = calls("flutter");
  if (c.flutter_runs) {
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0], (std::vector<std::string>{"--version", "--machine"}));
  } else {
    EXPECT_TRUE(runs.empty());
  }
}

const char* kVersionJson = R"({"frameworkVersion":"3.24.0","channel":"stable","dartSdkVersion":"3.5.0","devToolsVersion":"2.37.2"})";

INSTANTIATE_TEST_SUITE_P(
    EnvReport, FlutterVersions,
    testing::Values(
        VersionCase{"VersionFile", kVersionJson, "", "3.24.0", "3.5.0", false},
        VersionCase{"VersionFileNotJson", "not json", std::string(kVersionJson), "", "", false},
        VersionCase{"NumberIsNoVersion", R"({"frameworkVersion":3.24,"dartSdkVersion":"3.5.0"})", "", "", "3.5.0", false},
        VersionCase{"NoticeBeforeTheObject", std::nullopt,
                    "Waiting for another flutter command to release the startup lock...\n" + std::string(kVersionJson) + "\n",
                    "3.24.0", "3.5.0", true},
        VersionCase{"TextAfterTheObject", std::nullopt, std::string(kVersionJson) + "\nA new version is available\n", "",
                    "", true},
        VersionCase{"NoObject", std::nullopt, "flutter: command failed\n", "", "", true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(EnvReportTest, NothingInstalledGivesTwoMessagesAndEveryMember) {
  const EnvReport report = build_env_report();
  EXPECT_EQ(report.errors, (std::vector<std::string>{"未找到 Flutter SDK，请在「设置」中指定 Flutter 路径",
                                                     "未找到 keytool，请安装 JDK 或 Android Studio"}));
  EXPECT_EQ(to_compact_json(write_value(report)),
            R"({"os":"linux","flutterPath":"","flutterVersion":"","dartVersion":"","keytool":"","androidSdk":"",)"
            R"("xcode":"","xcodeInstalled":false,"cocoapods":"","homebrew":"","git":"","visualStudio":"",)"
            R"("errors":["未找到 Flutter SDK，请在「设置」中指定 Flutter 路径","未找到 keytool，请安装 JDK 或 Android Studio"]})");
}

TEST_F(EnvReportTest, OtherProbesStillRunWithoutFlutter) {
  fake_tool("git");
  fake_tool("keytool");
  fs::create_directories(home_.local() / "Android" / "Sdk" / "platform-tools");
  fs::create_directories(vswhere().parent_path());
  fs::create_symlink(test::fake_tools_dir() / "recorder", vswhere());
  answer("vswhere.exe", "\n  Visual Studio Build Tools 2022  \r\nVisual Studio Community 2022\n");

  const EnvReport report = build_env_report();
  EXPECT_EQ(report.errors, (std::vector<std::string>{"未找到 Flutter SDK，请在「设置」中指定 Flutter 路径"}));
  EXPECT_EQ(report.keytool, (home_.tools() / "keytool").string());
  EXPECT_EQ(report.git, (home_.tools() / "git").string());
  EXPECT_EQ(report.androidSdk, (home_.local() / "Android" / "Sdk").string());
  EXPECT_EQ(report.visualStudio, "Visual Studio Build Tools 2022");
  EXPECT_EQ(calls("vswhere.exe"),
            (std::vector<std::vector<std::string>>{{"-latest", "-products", "*", "-requires",
                                                    "Microsoft.VisualStudio.Component.VC.Tools.x86.x64", "-property",
                                                    "displayName"}}));
}

TEST_F(EnvReportTest, VisualStudioNeedsAFileAndASuccessfulRun) {
  fs::create_directories(vswhere());  // a folder of that name does not count
  EXPECT_EQ(build_env_report().visualStudio, "");
  fs::remove(vswhere());
  fs::create_symlink(test::fake_tools_dir() / "recorder", vswhere());
  answer("vswhere.exe", "Visual Studio Build Tools 2022\n", 1);
  EXPECT_EQ(build_env_report().visualStudio, "");
  EXPECT_EQ(calls("vswhere.exe").size(), 1u);
}

TEST_F(EnvReportTest, FindsAToolAddedToThePathWhileRunning) {
  EXPECT_EQ(build_env_report().git, "");
  const fs::path git_folder = home_.path() / "Git" / "cmd";
  SetupHome::write(git_folder / "git", "#!/bin/sh\n", true);
  platform::env_set("PATH", git_folder.string() + ":" + platform::env_get("PATH").value());
  EXPECT_EQ(build_env_report().git, (git_folder / "git").string());
}

}  // namespace
}  // namespace ks
