#include "setup/env_report.h"

#include <gtest/gtest.h>

#include "install_fixture.h"
#include "platform/environment.h"
#include "platform/host_system.h"
#include "util/json.h"

namespace ks {
namespace {

namespace fs = std::filesystem;
using test::SetupHome;

class EnvReportTest : public test::InstallFixture {
 protected:
  fs::path sdk() const { return home_.path() / "flutter"; }
  fs::path flutter() const { return sdk() / "bin" / platform::executable_name("flutter.bat"); }
  // A Flutter SDK whose bin folder is on the program's PATH.
  void install_fake_flutter() {
    test::install_batch_stand_in(sdk() / "bin", "flutter.bat");
    prepend_to_path(sdk() / "bin");
  }
  // The folder goes in front, so its programs are found before those of the same name further
  // along PATH. PATH must already be set, because value() throws on an empty result.
  void prepend_to_path(const fs::path& folder) {
    platform::env_set("PATH", folder.string() + platform::kPathListSeparator + platform::env_get("PATH").value());
  }
};

struct VersionCase {
  const char* name;
  // Without a value no file is written, which differs from a file with unusable text: only the
  // missing file leads to a run of flutter.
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
  // The answer is prepared even where flutter must not run. In VersionFileNotJson it holds good
  // JSON, so a wrong fallback to the command would report 3.24.0 instead of an empty version.
  answer("flutter", c.flutter_output);

  const EnvReport report = build_env_report();
  EXPECT_EQ(report.flutterPath, flutter().string());
  EXPECT_EQ(report.flutterVersion, c.flutter_version);
  EXPECT_EQ(report.dartVersion, c.dart_version);
  const auto runs = calls("flutter");
  if (c.flutter_runs) {
    // A fatal check, since runs[0] below may not be read from an empty list.
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0], (std::vector<std::string>{"--version", "--machine"}));
  } else {
    EXPECT_TRUE(runs.empty());
  }
}

const char* kVersionJson =
    R"({"frameworkVersion":"3.24.0","channel":"stable","dartSdkVersion":"3.5.0","devToolsVersion":"2.37.2"})";

// In NumberIsNoVersion the 3.24 is a JSON number, not a string, so the Flutter version stays empty
// while the Dart version beside it is still taken. Text before the object is skipped, but text
// after it makes both versions empty. The names become test names, so they must be unique and free
// of spaces.
INSTANTIATE_TEST_SUITE_P(
    EnvReport, FlutterVersions,
    testing::Values(VersionCase{"VersionFile", kVersionJson, "", "3.24.0", "3.5.0", false},
                    VersionCase{"VersionFileNotJson", "not json", std::string(kVersionJson), "", "", false},
                    VersionCase{"NumberIsNoVersion", R"({"frameworkVersion":3.24,"dartSdkVersion":"3.5.0"})", "", "",
                                "3.5.0", false},
                    VersionCase{"NoticeBeforeTheObject", std::nullopt,
                                "Waiting for another flutter command to release the startup lock...\n" +
                                    std::string(kVersionJson) + "\n",
                                "3.24.0", "3.5.0", true},
                    VersionCase{"TextAfterTheObject", std::nullopt,
                                std::string(kVersionJson) + "\nA new version is available\n", "", "", true},
                    VersionCase{"NoObject", std::nullopt, "flutter: command failed\n", "", "", true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(EnvReportTest, NothingInstalledGivesTwoMessagesAndEveryMember) {
  const EnvReport report = build_env_report();
  EXPECT_EQ(report.errors, (std::vector<std::string>{"未找到 Flutter SDK，请在「设置」中指定 Flutter 路径",
                                                     "未找到 keytool，请安装 JDK 或 Android Studio"}));
  // What each says: component_sources_test.cpp.
  std::vector<std::string> downloaded;
  for (const ComponentSource& source : report.downloadSources) downloaded.push_back(source.id);
  EXPECT_EQ(downloaded, (std::vector<std::string>{"jdk", "flutter", "android", "git", "vs"}));
  Json written = write_value(report);
  // The sources were compared by id above. Without them the rest fits one exact string, which also
  // fixes the order of the members and that empty values are written out, not dropped.
  written.erase("downloadSources");
  EXPECT_EQ(
      to_compact_json(written),
      R"({"os":")" + std::string(platform::os_name()) +
          R"(","flutterPath":"","flutterVersion":"","dartVersion":"","keytool":"","androidSdk":"",)"
          R"("xcode":"","xcodeInstalled":false,"cocoapods":"","homebrew":"","git":"","visualStudio":"",)"
          R"("errors":["未找到 Flutter SDK，请在「设置」中指定 Flutter 路径","未找到 keytool，请安装 JDK 或 Android Studio"]})");
}

TEST_F(EnvReportTest, FindsAToolAddedToThePathWhileRunning) {
  // The first report runs before git exists, so a search result or PATH kept from it would make
  // the second one fail.
  EXPECT_EQ(build_env_report().git, "");
  const fs::path git_folder = home_.path() / "Git" / "cmd";
  const fs::path git = git_folder / platform::executable_name("git.exe");
  SetupHome::write(git, "#!/bin/sh\n", true);
  prepend_to_path(git_folder);
  EXPECT_EQ(build_env_report().git, git.string());
}

}  // namespace
}  // namespace ks
