// Builds that end whatever their tools do, and what a build that never ended
// leaves behind: a daemon holding the build's output, a program killed in the
// middle of a build, a request without a project, the invoke tool's wait.
#include <gtest/gtest.h>

#include <regex>

#include "build_fixture.h"
#include "builder/dart_defines_file.h"
#include "support/file_links.h"
#include "util/files.h"
#include "endpoints/pending_restore.h"
#include "process/long_task.h"
#include "process/process_runner.h"
#include "process/tool_command.h"
#include "settings/settings.h"

namespace ks::test {
namespace {

namespace fs = std::filesystem;

const Change kStaging{"lib/env.dart", 1, "https://dev.example.com/api", "https://staging.example.com/api"};

class UnfinishedBuild : public BuildFixture {
 protected:
  ~UnfinishedBuild() override {
    std::ifstream in(project_.root() / ".fake-flutter.daemon");
    if (std::uint32_t id = 0; in >> id && id > 0) platform::kill_process_tree(id);
  }

  // The project's own files: not the fake tool's nor the build's outputs.
  std::map<std::string, std::string> project_files() const {
    auto files = project_.files();
    std::erase_if(files, [](const auto& entry) {
      return entry.first.starts_with(".fake-flutter") || entry.first.starts_with("build/") ||
             entry.first.starts_with("dist/");
    });
    return files;
  }

  std::vector<std::string> notices() const { return app_.texts(kPendingRestoreEvent); }

  // ks-builder-invoke start_build for the request, killed with its tree once
  // the fake flutter has started its slow tree, as a crash or power loss would.
  void build_killed_midway(const BuildRequest& r) {
    fake("slow=apk");
    PreparedCommand invoke = tool_command(invoke_path().string());
    invoke.arg("start_build").arg(Json{{"request", write_value(r)}}.dump());
    auto child = start_tool(invoke, platform::ChildStdin::null_device());
    ASSERT_TRUE(child) << child.error();
    const fs::path pids = project_.root() / ".fake-flutter.pids";
    for (int i = 0; i < 2000 && !fs::exists(pids); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(fs::exists(pids));
    platform::kill_process_tree(child->id());
    ASSERT_TRUE(child->wait_for_exit());
    child->reap();
    fs::remove(project_.root() / ".fake-flutter");
  }
};

TEST_F(UnfinishedBuild, ABuildWithoutAProjectIsRefusedBeforeAnythingRuns) {
  for (const std::string& path : {std::string(), std::string("proj\0ect", 8)}) {
    BuildRequest r = request({"apk"});
    r.projectPath = path;
    EXPECT_EQ(start_build(app_, state_, r, "1.0.0"), std::unexpected(std::string(kNoProjectMessage)));
  }
  EXPECT_FALSE(state_->busy.load());
  EXPECT_TRUE(app_.events().empty());
}

// A tool that leaves a daemon holding its output (as Gradle does) ends the
// build all the same, when it exits and when it is cancelled; the project's
// files are as they were. The parameter: cancelled.
class DaemonBuild : public UnfinishedBuild, public testing::WithParamInterface<bool> {};

TEST_P(DaemonBuild, ADaemonHoldingTheOutputHoldsNoBuild) {
  const bool cancel = GetParam();
  const auto before = project_files();
  fake(cancel ? "lines=5\ndaemon=apk\nslow=apk" : "lines=5\ndaemon=apk");
  if (cancel) {
    app_.on_emit = [this](std::string_view, const Json& payload) {
      if (payload.value("line", "") == "###  5.0%") std::thread([this] { cancel_long_task(*state_); }).detach();
    };
  }
  BuildRequest r = request({"apk"});
  r.endpointChanges = {kStaging};
  r.restoreEndpoints = true;
  const auto began = std::chrono::steady_clock::now();
  build(r);
  // Ends at all: the daemon holds the output for 300 s.
  EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(60));
  EXPECT_EQ(done()["cancelled"], cancel);
  EXPECT_EQ(done()["success"], !cancel);
  EXPECT_EQ(project_files(), before);
}

INSTANTIATE_TEST_SUITE_P(EndsOrCancelled, DaemonBuild, testing::Bool());

// A program killed in the middle of a build leaves the switched addresses;
// the next load (parameter false) or build (true) puts them back and says so.
class KilledBuild : public UnfinishedBuild, public testing::WithParamInterface<bool> {};

TEST_P(KilledBuild, ItsSwitchIsPutBackOnTheNextLoadOrBuild) {
  const auto before = project_files();
  BuildRequest r = request({"apk"});
  r.endpointChanges = {kStaging};
  r.restoreEndpoints = true;
  build_killed_midway(r);
  ASSERT_NE(project_.read("lib/env.dart").find("staging.example.com"), std::string::npos);
  if (GetParam()) {
    fake("lines=5");
    build(request({"apk"}));
    EXPECT_EQ(lines("warn").front(), "⚠ 上次打包没有正常结束，已把接口地址恢复为打包前的值");
    fs::remove(project_.root() / ".fake-flutter");
  } else {
    ASSERT_TRUE(invoke_command(app_, "load_project", {{"path", project_.path()}}).ok);
  }
  EXPECT_EQ(notices(), std::vector<std::string>{"上次打包没有正常结束，已把接口地址恢复为打包前的值"});
  EXPECT_EQ(project_files(), before);
  // Put back once: the record is gone.
  ASSERT_TRUE(invoke_command(app_, "load_project", {{"path", project_.path()}}).ok);
  EXPECT_EQ(notices().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(LoadOrBuild, KilledBuild, testing::Bool());

// A program killed in the middle of a build leaves its private dart-define
// file; the next build removes it, and only it: not the file of a build
// still running, nor what a link of that name leads to, nor other folders.
TEST_F(UnfinishedBuild, ItsDartDefinesFileIsRemovedByTheNextBuild) {
  const fs::path version_file = flutter().parent_path().parent_path() / "bin" / "cache" / "flutter.version.json";
  fs::create_directories(version_file.parent_path());
  std::ofstream(version_file, std::ios::binary) << R"({"frameworkVersion":"3.24.5","dartSdkVersion":"3.5.4"})";
  BuildRequest r = request({"apk"});
  r.dartDefines = "API_KEY=sk-live-123";
  build_killed_midway(r);
  const fs::path temp = temporary_folder().value();
  const auto defines_folders = [&] {
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(temp)) {
      if (entry.path().filename().string().starts_with(".dart-defines-")) found.push_back(entry.path());
    }
    return found;
  };
  const auto left = defines_folders();
  ASSERT_EQ(left.size(), 1u);
  ASSERT_TRUE(fs::exists(left[0] / "dart-defines.json"));

  auto running = DartDefinesFile::write(R"({"OTHER":"x"})");
  ASSERT_TRUE(running) << running.error();
  fs::create_directories(temp / "other-defines");
  const fs::path outside = home_.path() / "outside";
  fs::create_directories(outside);
  std::ofstream(outside / "keep.txt") << "x";
  const bool linked = !test::links_unavailable();
  if (linked) test::make_link(outside, temp / ".dart-defines-link");

  fake("lines=5");
  build(request({"apk"}));
  EXPECT_FALSE(fs::exists(left[0]));
  EXPECT_TRUE(fs::exists(running->path()));
  EXPECT_TRUE(fs::exists(temp / "other-defines"));
  EXPECT_TRUE(fs::exists(outside / "keep.txt"));
  if (linked) EXPECT_TRUE(fs::exists(fs::symlink_status(temp / ".dart-defines-link")));
}

TEST_F(UnfinishedBuild, AFileChangedSinceIsNotPutBackButTheOthersAre) {
  project_.write("lib/other.dart", "const api = \"https://dev.example.com/api\";\n");
  const Change other{"lib/other.dart", 1, "https://dev.example.com/api", "https://staging.example.com/api"};
  ASSERT_TRUE(record_pending_restore(project_.path(), {kStaging, other}));
  ASSERT_TRUE(apply_endpoints(project_.path(), {kStaging, other}));
  project_.write("lib/other.dart", "const api = \"https://edited.example.com/api\";\n");
  const auto outcome = restore_pending(project_.path());
  ASSERT_TRUE(outcome);
  EXPECT_FALSE(outcome->complete);
  EXPECT_EQ(outcome->message,
            "上次打包没有正常结束，恢复接口地址失败：lib/other.dart 里找不到 "
            "https://staging.example.com/api（文件可能已被修改，请重新扫描）");
  EXPECT_EQ(project_.read("lib/env.dart"), kEnvDart);
  EXPECT_EQ(project_.read("lib/other.dart"), "const api = \"https://edited.example.com/api\";\n");
  EXPECT_FALSE(restore_pending(project_.path()));
}

// The record of any folder is one file of a plain name beside the settings:
// the digests of these folders hold a "/" and a NUL byte.
TEST_F(UnfinishedBuild, EveryFolderHasOneRecordFileOfAPlainName) {
  const fs::path records = settings_file_path().parent_path() / "pending-restore";
  for (const std::string project : {"/nonexistent-ks/app94", "/nonexistent-ks/app128", "/nonexistent-ks/app269"}) {
    SCOPED_TRACE(project);
    const auto recorded = record_pending_restore(project, {kStaging});
    ASSERT_TRUE(recorded) << recorded.error();
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(records))
      names.push_back(entry.path().filename().string());
    ASSERT_EQ(names.size(), 1u);
    EXPECT_TRUE(std::regex_match(names.front(), std::regex("[0-9a-f]{32}\\.json"))) << names.front();
    drop_pending_restore(project);
    EXPECT_TRUE(fs::is_empty(records));
  }
}

// Every event, the record upload's line included, comes before the answer.
TEST_F(UnfinishedBuild, TheInvokeToolAnswersAfterTheUpload) {
  fake("lines=5");
  const Json args{{"request", write_value(request({"apk"}))}};
  const auto ran = run_capture(tool_command(invoke_path().string()).arg("start_build").arg(args.dump()));
  ASSERT_TRUE(ran && ran->success) << (ran ? ran->stdout_text + ran->stderr_text : ran.error());
  std::vector<std::string> printed;
  std::istringstream lines_in(ran->stdout_text);
  for (std::string line; std::getline(lines_in, line);) {
    if (line.ends_with('\r')) line.pop_back();  // a console program's text lines on Windows
    printed.push_back(line);
  }
  ASSERT_GE(printed.size(), 2u);
  EXPECT_EQ(printed.back(), R"({"answer":null})");
  EXPECT_NE(printed[printed.size() - 2].find("构建记录同步失败"), std::string::npos) << printed[printed.size() - 2];
}

}  // namespace
}  // namespace ks::test
