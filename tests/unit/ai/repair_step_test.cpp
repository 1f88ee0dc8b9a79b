#include "ai/repair_step.h"

#include <gtest/gtest.h>

#include <fstream>
#include <future>
#include <thread>

#include "ai/command_filter.h"
#include "platform/environment.h"
#include "platform/host_system.h"
#include "platform/process.h"
#include "process/tool_command.h"
#include "support/fake_tools.h"
#include "support/recording_app.h"
#include "support/scoped_env.h"
#include "support/temp_home.h"
#include "util/files.h"

namespace ks::ai {
namespace {

namespace fs = std::filesystem;

// A private home with a fake flutter first on the tool search path
// (tests/fake-tools/step-flutter): it prints its folder and PUB_HOSTED_URL,
// and exits with FAKE_EXIT.
class RepairStep : public testing::Test {
 protected:
  RepairStep() {
    test::install_batch_stand_in(bin_, "flutter.bat", "step-flutter");
    env_.set("PATH", bin_.string() + platform::kPathListSeparator + platform::env_get("PATH").value_or("/usr/bin:/bin"));
    env_.unset("PUB_HOSTED_URL");
    env_.unset("FAKE_EXIT");
    env_.unset("FAKE_WAIT");
    refresh_tool_path();
  }
  ~RepairStep() override {
    while (state_->busy.load()) std::this_thread::yield();
  }

  std::expected<void, std::string> start(const std::string& command, const std::string& cwd = "") {
    return ai_run_step(command, cwd, app_, state_);
  }

  // Waits for "ai:done" and the guard's release; the payload of "ai:done".
  Json finish() {
    app_.wait_until([](const auto& events) { return !events.empty() && events.back().name == "ai:done"; });
    while (state_->busy.load()) std::this_thread::yield();
    return app_.events().back().payload;
  }

  // The last output line that starts with `prefix`.
  std::string output_line(const std::string& prefix) const {
    std::string found;
    for (const auto& [level, line] : log()) {
      if (level == "info" && line.starts_with(prefix)) found = line;
    }
    return found;
  }

  std::vector<std::pair<std::string, std::string>> log() const {
    std::vector<std::pair<std::string, std::string>> lines;
    for (const auto& event : app_.events()) {
      if (event.name == "ai:log") lines.emplace_back(event.payload["level"], event.payload["line"]);
    }
    return lines;
  }

  // Rebuilds the tool search path once env_ has given PATH back.
  struct ToolPathRefresh {
    ~ToolPathRefresh() { refresh_tool_path(); }
  };

  test::TempHome home_;
  fs::path bin_ = home_.path() / "bin";
  ToolPathRefresh refresh_;
  test::ScopedEnv env_;
  test::RecordingApp app_;
  std::shared_ptr<BuildState> state_ = std::make_shared<BuildState>();
};

TEST_F(RepairStep, RunsTheCommandInTheProjectWithALiveLog) {
  const fs::path project = home_.path() / "project";
  fs::create_directories(project);
  const std::string command = "flutter pub get 2>&1";
  ASSERT_TRUE(start(command, project.string()));
  EXPECT_EQ(finish(), true);
  const platform::CommandShell shell = platform::command_shell();
  const std::string shell_line = command_processor_line(command);
  // sh gets the line without the merge (its words are quoted anew); cmd gets
  // it as written and sends the error stream to the output.
  const std::string warn_level = shell_line.contains("2>&1") ? "info" : "stderr";
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"cmd", "$ " + std::string(shell.program) + " " + std::string(shell.run_flag) + " " + shell_line},
      {"info", "args: pub get"},
      {"info", "cwd: " + project.string()},
      {"info", "mirror: https://pub.flutter-io.cn"},
      {warn_level, "warn"},
      {"ok", "✔ 执行成功"}};
  auto lines = log();
  // The two output streams are read side by side; only each one's own order is fixed.
  std::stable_partition(lines.begin(), lines.end(), [](const auto& line) { return line.first != "stderr"; });
  std::stable_partition(lines.begin(), lines.end(), [](const auto& line) { return line.first != "ok"; });
  EXPECT_EQ(lines, expected);
}

TEST_F(RepairStep, AFailingCommandEndsFailed) {
  env_.set("FAKE_EXIT", "1");
  ASSERT_TRUE(start("flutter doctor"));
  EXPECT_EQ(finish(), false);
  EXPECT_EQ(log().back(), std::make_pair(std::string("error"), std::string("✖ 执行失败")));
}

TEST_F(RepairStep, ACommandThatCannotStartEndsFailedAndFreesTheGuard) {
  env_.set("PATH", "");
  refresh_tool_path();
  ASSERT_TRUE(start("flutter doctor"));
  EXPECT_EQ(finish(), false);
  const auto lines = log();
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines.back(), std::make_pair(std::string("error"), std::string("✖ 执行失败")));
  if (platform::system_program_folders().empty()) {
    // sh is found through PATH only.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[1], std::make_pair(std::string("error"), "启动命令失败: " + program_not_found_text("sh")));
  } else {
    // cmd starts from the system folder whatever PATH says; flutter is what it cannot find.
    EXPECT_EQ(lines[1].first, "stderr");
    EXPECT_TRUE(lines[1].second.contains("flutter")) << lines[1].second;
  }
}

TEST_F(RepairStep, ARefusedCommandNeverTouchesTheGuard) {
  state_->busy = true;
  EXPECT_EQ(start("sudo gem install cocoapods"), std::unexpected(std::string("需要管理员权限，请复制到终端自己执行")));
  EXPECT_TRUE(state_->busy.load());
  state_->busy = false;
  EXPECT_EQ(start("flutter doctor > x"), std::unexpected(std::string("不允许重定向写文件")));
  EXPECT_FALSE(state_->busy.load());
  EXPECT_TRUE(app_.events().empty());
}

TEST_F(RepairStep, ASecondStepWaitsForTheFirst) {
  const fs::path release = home_.path() / "release";
  env_.set("FAKE_WAIT", release.string());
  ASSERT_TRUE(start("flutter doctor"));
  EXPECT_EQ(start("flutter doctor"), std::unexpected(std::string("已有打包或安装任务正在进行")));
  std::ofstream(release) << "go";
  EXPECT_EQ(finish(), true);
}

TEST_F(RepairStep, WithoutAUsableFolderTheStepRunsInTheHomeFolder) {
  std::ofstream(home_.path() / "a-file") << "x";
  const fs::path project = home_.path() / "project";
  fs::create_directories(project);
  EXPECT_EQ(step_folder(""), home_.path());
  EXPECT_EQ(step_folder((home_.path() / "a-file").string()), home_.path());
  EXPECT_EQ(step_folder((home_.path() / "missing").string()), home_.path());
  EXPECT_EQ(step_folder(project.string()), project);
  ASSERT_TRUE(start("flutter doctor", (home_.path() / "missing").string()));
  finish();
  EXPECT_EQ(output_line("cwd: "), "cwd: " + home_.path().string());
}

TEST_F(RepairStep, TheUsersOwnPackageMirrorWins) {
  for (const std::string mirror : {"", "https://mirror.example"}) {
    env_.set("PUB_HOSTED_URL", mirror);
    ASSERT_TRUE(start("flutter pub get"));
    finish();
    // Log lines lose their trailing blanks.
    EXPECT_EQ(output_line("mirror:"), mirror.empty() ? "mirror:" : "mirror: " + mirror);
  }
}

}  // namespace
}  // namespace ks::ai
