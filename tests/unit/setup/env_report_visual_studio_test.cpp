/*
 * Checks how build_env_report() finds Visual Studio by running vswhere.exe, and that a missing
 * Flutter does not stop the other probes. The tests link a recording program into the place of
 * vswhere.exe, choose its output and exit code with answer(), and read its arguments back with
 * calls(). The second test builds the report twice, changing what lies at that path in between.
 */
#include "setup/env_report.h"

#include <gtest/gtest.h>

#include "install_fixture.h"

namespace ks {
namespace {

namespace fs = std::filesystem;

// vswhere.exe lives under the fake "C:\".
class VisualStudioReport : public test::InstallFixture {
 protected:
  fs::path vswhere() const {
    return home_.windows_root() / "Program Files (x86)" / "Microsoft Visual Studio" / "Installer" / "vswhere.exe";
  }
};

TEST_F(VisualStudioReport, OtherProbesStillRunWithoutFlutter) {
  fake_tool("git");
  fake_tool("keytool");
  fs::create_directories(home_.local() / "Android" / "Sdk" / "platform-tools");
  fs::create_directories(vswhere().parent_path());
  // create_symlink does not make missing parent folders, so they are created first.
  fs::create_symlink(test::fake_tools_dir() / "recorder", vswhere());
  answer("vswhere.exe", "\n  Visual Studio Build Tools 2022  \r\nVisual Studio Community 2022\n");

  const EnvReport report = build_env_report();
  EXPECT_EQ(report.errors, (std::vector<std::string>{"未找到 Flutter SDK，请在「设置」中指定 Flutter 路径"}));
  EXPECT_EQ(report.keytool, (home_.tools() / "keytool").string());
  EXPECT_EQ(report.git, (home_.tools() / "git").string());
  EXPECT_EQ(report.androidSdk, (home_.local() / "Android" / "Sdk").string());
  // The blank first line, the padding and the carriage return are dropped, and the second product
  // is ignored.
  EXPECT_EQ(report.visualStudio, "Visual Studio Build Tools 2022");
  EXPECT_EQ(calls("vswhere.exe"),
            (std::vector<std::vector<std::string>>{{"-latest", "-products", "*", "-requires",
                                                    "Microsoft.VisualStudio.Component.VC.Tools.x86.x64", "-property",
                                                    "displayName"}}));
}

TEST_F(VisualStudioReport, VisualStudioNeedsAFileAndASuccessfulRun) {
  fs::create_directories(vswhere());  // a folder of that name does not count
  EXPECT_EQ(build_env_report().visualStudio, "");
  // The folder has to go first, as a link cannot be created over an existing entry.
  fs::remove(vswhere());
  fs::create_symlink(test::fake_tools_dir() / "recorder", vswhere());
  answer("vswhere.exe", "Visual Studio Build Tools 2022\n", 1);
  EXPECT_EQ(build_env_report().visualStudio, "");
  // The one recorded call shows that the program did run, so the empty name follows from its exit
  // code 1 despite usable output.
  EXPECT_EQ(calls("vswhere.exe").size(), 1u);
}

}  // namespace
}  // namespace ks
