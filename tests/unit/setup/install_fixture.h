#pragma once
// What the installer tests share: a private user (SetupHome), the local
// download mirror serving a folder the test fills, fake tools on the tool
// search path that record their calls, archives made with the real tar and
// zip, and a setup task context whose events are kept.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/host_system.h"
#include "process/long_task_state.h"
#include "process/process_runner.h"
#include "setup_home.h"
#include "support/fake_tools.h"
#include "support/mirror_server.h"
#include "support/paths.h"
#include "support/recording_app.h"
#include "util/digest.h"

namespace ks::test {

class InstallFixture : public testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(mirror_root());
    std::filesystem::create_directories(answers());
    mirror_ = std::make_unique<MirrorServer>(mirror_root());
    mirror_->use_for_downloads(home_.env());
    home_.env().set("KS_FAKE_LOG", fake_log().string());
    home_.env().set("KS_FAKE_DIR", answers().string());
    home_.env().unset("KS_FAKE_ENV");
    // Windows' own tar is found in the system folder.
    if (platform::archive_tool() == "bsdtar") link_tool("/usr/bin/bsdtar", "bsdtar");
    refresh_tool_path();
  }
  void TearDown() override { mirror_.reset(); }

  std::filesystem::path mirror_root() const { return home_.path() / "mirror"; }
  std::filesystem::path answers() const { return home_.path() / "answers"; }
  std::filesystem::path fake_log() const { return home_.path() / "fake.log"; }
  std::filesystem::path trees() const { return home_.path() / "trees"; }

  void link_tool(const std::filesystem::path& target, const std::string& name) {
    std::filesystem::create_symlink(target, home_.tools() / name);
  }
  // A recording stand-in for the program `name` on the tool search path.
  void fake_tool(const std::string& name) { test::install_program_stand_in(home_.tools(), name); }
  // A JDK in `folder` (its bin/keytool) that JAVA_HOME names.
  void fake_jdk(const std::filesystem::path& folder) {
    SetupHome::write(folder / "bin" / platform::executable_name("keytool.exe"), "", true);
    home_.env().set("JAVA_HOME", folder.string());
  }
  // What the stand-in `name` answers: its standard output and exit code.
  void answer(const std::string& name, const std::string& out, int code = 0) {
    SetupHome::write(answers() / (name + ".out"), out);
    SetupHome::write(answers() / (name + ".code"), std::to_string(code));
  }

  // The recorded calls of one stand-in, each as its arguments.
  std::vector<std::vector<std::string>> calls(const std::string& name) const {
    return recorded_calls(fake_log(), name);
  }

  // Packs trees()/`tree` (its entries as the archive's top level) into a
  // file of the mirror; ".zip" with zip, anything else as a gzip tarball.
  void pack(const std::string& tree, const std::string& mirror_path) {
    const std::filesystem::path out = mirror_root() / mirror_path;
    std::filesystem::create_directories(out.parent_path());
    const std::string dir = (trees() / tree).string();
    const std::string command = mirror_path.ends_with(".zip")
                                    ? "cd '" + dir + "' && /usr/bin/zip -qry '" + out.string() + "' ."
                                    : "/usr/bin/tar -czf '" + out.string() + "' -C '" + dir + "' .";
    ASSERT_EQ(std::system(("PATH=/usr/bin:/bin; " + command).c_str()), 0) << command;
  }

  // The digest of a file of the mirror, as lower-case hex.
  std::string mirror_digest(const std::string& mirror_path, DigestKind kind = DigestKind::sha256) const {
    std::ifstream in(mirror_root() / mirror_path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    StreamingDigest digest(kind);
    digest.update(bytes.str());
    return digest.hex();
  }

  // A script in a tree, copied from a stand-in of tests/fake-tools.
  void tree_script(const std::filesystem::path& file, const std::string& fake) {
    std::ifstream in(fake_tools_dir() / fake, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    SetupHome::write(trees() / file, text.str(), true);
  }

  TaskContext context() { return TaskContext{&app_, "setup", home_.path(), state_}; }
  std::vector<std::string> log_lines(std::string_view level) const { return app_.lines(level); }

  SetupHome home_;
  std::unique_ptr<MirrorServer> mirror_;
  RecordingApp app_;
  std::shared_ptr<LongTaskState> state_ = std::make_shared<LongTaskState>();
};

}  // namespace ks::test
