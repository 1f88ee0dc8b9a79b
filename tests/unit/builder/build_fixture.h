#pragma once
// A workstation for build tests: a private home with its settings, the fake
// flutter (ks-test-flutter) alone in the first folder of the tool search path
// (keytool from the system's on Linux), a local
// account service the record goes to, and a copy of a project fixture with a
// file of server addresses. Runs whole builds through start_build and waits
// for their last line (the record upload's).
#include <gtest/gtest.h>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "account/account_store.h"
#include "builder/build_worker.h"
#include "platform/environment.h"
#include "platform/host_system.h"
#include "process/long_task_state.h"
#include "support/account_service.h"
#include "support/paths.h"
#include "support/recording_app.h"
#include "support/scoped_env.h"
#include "support/temp_home.h"
#include "support/scratch_project.h"
#include "support/waits.h"

namespace ks::test {

inline constexpr const char* kEnvDart =
    "const devApi = \"https://dev.example.com/api\";\n"
    "const prodApi = \"https://prod.example.com/api\";\n";

class BuildFixture : public ::testing::Test {
 protected:
  BuildFixture() : project_("current_app") {
    install_fake_flutter();
    const char separator = platform::kPathListSeparator;
    env_.set("PATH", tools().string() + separator + "/usr/bin" + separator + "/bin");
    env_.set("COMPUTERNAME", "TESTBOX");
    service_.serve_this_process(env_);
    env_.unset("KS_FAKE_LOG");
    refresh_tool_path();
    project_.write("lib/env.dart", kEnvDart);
  }
  std::filesystem::path tools() const { return home_.path() / "tools"; }
  // The Flutter command the build finds: "flutter", or "flutter.bat" on Windows.
  std::filesystem::path flutter() const { return tools() / platform::executable_name("flutter.bat"); }

  // A link to the fake, or on Windows a batch file that runs it (through cmd,
  // as the real flutter.bat runs).
  void install_fake_flutter() const {
    std::filesystem::create_directories(tools());
    if (platform::os_name() == "windows") {
      std::ofstream(flutter(), std::ios::binary) << "@\"" << fake_flutter_path().string() << "\" %*\r\n";
    } else {
      std::filesystem::create_symlink(fake_flutter_path(), flutter());
    }
  }

  BuildRequest request(std::vector<std::string> targets) const {
    BuildRequest r;
    r.projectPath = project_.path();
    r.targets = std::move(targets);
    return r;
  }

  // Signed in to the local account service.
  void sign_in() {
    ASSERT_TRUE(account::save_account({"tok-7", {7}}));
    service_.approve("t-1", "tok-7", Json::object());
  }

  // Lines of the project's .fake-flutter.
  void fake(const std::string& settings) const { project_.write(".fake-flutter", settings); }

  void start(const BuildRequest& r) { ASSERT_TRUE(start_build(app_, state_, r, "1.0.0")); }

  // Waits for the record upload's line, which ends every run, of `runs` runs.
  void wait_for_end(std::size_t runs = 1) {
    ASSERT_TRUE(app_.wait_until([runs](const std::vector<Event>& events) {
      std::size_t ended = 0;
      for (const Event& event : events) {
        if (event.name != "build:log") continue;
        const std::string line = event.payload["line"].get<std::string>();
        if (line.starts_with("⚠ 构建记录同步失败") || line == "已同步构建记录到Kestrin网") ++ended;
      }
      return ended >= runs;
    }));
  }

  void build(const BuildRequest& r) {
    start(r);
    wait_for_end();
  }

  Json done() const {
    for (const Event& event : app_.events()) {
      if (event.name == "build:done") return event.payload;
    }
    return nullptr;
  }

  std::vector<std::string> lines(const char* level) const { return app_.lines(level); }

  // The build events in order: "apk:running", "done", and the log lines of
  // the worker's own steps (step, warn, error and ok lines).
  std::vector<std::string> trace() const {
    std::vector<std::string> out;
    for (const Event& event : app_.events()) {
      if (event.name == "build:task") {
        out.push_back(event.payload["target"].get<std::string>() + ":" + event.payload["status"].get<std::string>());
      } else if (event.name == "build:done") {
        out.emplace_back("done");
      } else if (event.name == "build:log") {
        const std::string level = event.payload["level"].get<std::string>();
        if (level == "warn" || level == "error") out.push_back(event.payload["line"].get<std::string>());
      }
    }
    return out;
  }

  // The "build:task" payloads of one target.
  std::vector<Json> tasks(const std::string& target) const {
    std::vector<Json> found;
    for (const Event& event : app_.events()) {
      if (event.name == "build:task" && event.payload["target"] == target) found.push_back(event.payload);
    }
    return found;
  }

  // Destroyed last: the search path is rebuilt once the variables are back.
  struct RefreshToolPathAtEnd {
    ~RefreshToolPathAtEnd() { refresh_tool_path(); }
  } refresh_at_end_;
  TempHome home_;
  ScopedCredentialStore credentials_;
  AccountService service_;
  ScopedEnv env_;
  ScratchProject project_;
  RecordingApp app_;
  std::shared_ptr<LongTaskState> state_ = std::make_shared<LongTaskState>();
};

}  // namespace ks::test
