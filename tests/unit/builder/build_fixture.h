#pragma once
// A workstation for build tests: a private home with its settings, the fake
// flutter alone on the tool search path (keytool from the system), a local
// account service the record goes to, and a copy of a project fixture with a
// file of server addresses. Runs whole builds through start_build and waits
// for their last line (the record upload's).
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "builder/build_worker.h"
#include "process/build_state.h"
#include "process/tool_command.h"
#include "support/account_service.h"
#include "support/paths.h"
#include "support/recording_app.h"
#include "support/scoped_env.h"
#include "support/temp_home.h"
#include "unit/project/scratch_project.h"

namespace ks::test {

inline constexpr const char* kEnvDart =
    "const devApi = \"https://dev.example.com/api\";\n"
    "const prodApi = \"https://prod.example.com/api\";\n";

class BuildFixture : public ::testing::Test {
 protected:
  BuildFixture() : project_("current_app") {
    std::filesystem::create_directories(tools());
    std::filesystem::create_symlink(fake_tools_dir() / "build-flutter", tools() / "flutter");
    env_.set("PATH", tools().string() + ":/usr/bin:/bin");
    env_.set("COMPUTERNAME", "TESTBOX");
    env_.set("KS_ACCOUNT_API_BASE", service_.base_url());
    env_.set("KS_ACCOUNT_DEADLINE_MS", "2000");
    env_.unset("KS_ACCOUNT_CA_FILE");
    env_.unset("KS_FAKE_LOG");
    refresh_tool_path();
    project_.write("lib/env.dart", kEnvDart);
  }
  std::filesystem::path tools() const { return home_.path() / "tools"; }

  BuildRequest request(std::vector<std::string> targets) const {
    BuildRequest r;
    r.projectPath = project_.path();
    r.targets = std::move(targets);
    return r;
  }

  // Lines of the project's .fake-flutter.
  void fake(const std::string& settings) const { project_.write(".fake-flutter", settings); }

  void start(const BuildRequest& r) { ASSERT_TRUE(start_build(app_, state_, r, "1.0.0")); }

  // Waits for the record upload's line, which ends every run, of `runs` runs.
  void wait_for_end(std::size_t runs = 1) {
    app_.wait_until([runs](const std::vector<Event>& events) {
      std::size_t ended = 0;
      for (const Event& event : events) {
        if (event.name != "build:log") continue;
        const std::string line = event.payload["line"].get<std::string>();
        if (line.starts_with("⚠ 构建记录同步失败") || line == "已同步构建记录到Kestrin网") ++ended;
      }
      return ended >= runs;
    });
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
  std::shared_ptr<BuildState> state_ = std::make_shared<BuildState>();
};

// True once no process with this id is left (a zombie counts as gone).
inline bool process_gone(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  if (!std::getline(stat, text)) return true;
  const auto close = text.rfind(')');
  return close != std::string::npos && close + 2 < text.size() && text[close + 2] == 'Z';
}

}  // namespace ks::test
