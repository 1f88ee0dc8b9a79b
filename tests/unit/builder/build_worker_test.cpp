#include "builder/build_worker.h"

#include <gtest/gtest.h>

#include <regex>

#include "build_fixture.h"
#include "builder/build_run.h"
#include "builder/collect.h"
#include "support/file_links.h"
#include "process/long_task.h"
#include "support/ended_processes.h"
#include "support/waits.h"
#include "util/path_text.h"

namespace ks {
namespace {

namespace fs = std::filesystem;
using Trace = std::vector<std::string>;
using test::BuildFixture;

constexpr const char* kNotSignedIn = "⚠ 构建记录同步失败：未登录";

// --- outcomes of whole runs, as the interface sees them

struct RunCase {
  const char* name;
  std::vector<std::string> targets;
  std::string fake;  // the fake flutter's settings
  bool pub_get = false;
  Trace expected;  // trace(): tasks, done, warn and error lines
  bool success = false;
};

class BuildRuns : public BuildFixture, public ::testing::WithParamInterface<RunCase> {};

TEST_P(BuildRuns, SendTheirEventsInOrder) {
  const RunCase& c = GetParam();
  fake(c.fake);
  BuildRequest r = request(c.targets);
  r.pubGet = c.pub_get;
  build(r);
  EXPECT_EQ(trace(), c.expected);
  EXPECT_EQ(done()["success"], c.success);
  EXPECT_EQ(done()["cancelled"], false);
  EXPECT_FALSE(state_->busy.load());
}

INSTANTIATE_TEST_SUITE_P(
    Outcomes, BuildRuns,
    ::testing::Values(
        RunCase{"AllTargetsBuilt",
                {"apk", "aab", "windows"},
                "",
                true,
                {"apk:pending", "aab:pending", "windows:pending", "apk:running", "apk:success", "aab:running",
                 "aab:success", "windows:running", "windows:success", "done", kNotSignedIn},
                true},
        RunCase{"BuildCommandFails",
                {"apk", "windows"},
                "fail=apk",
                false,
                {"apk:pending", "windows:pending", "apk:running", "apk:failed", "✖ Android APK 打包失败",
                 "windows:running", "windows:success", "done", kNotSignedIn}},
        RunCase{"NoOutputs",
                {"apk"},
                "none=apk",
                false,
                {"apk:pending", "apk:running", "apk:failed", "✖ Android APK 构建成功，但没有找到产物文件", "done",
                 kNotSignedIn}},
        RunCase{"NoWindowsRelease",
                {"windows"},
                "none=windows",
                false,
                {"windows:pending", "windows:running", "windows:failed", "✖ 未找到 Windows Release 目录", "done",
                 kNotSignedIn}},
        RunCase{"UnknownTarget",
                {"linux"},
                "",
                false,
                {"linux:pending", "linux:running", "linux:failed", "✖ 未知的打包类型 linux", "done", kNotSignedIn}},
        RunCase{"MacosSkippedApkBuilt",
                {"macos", "apk"},
                "",
                false,
                {"macos:pending", "apk:pending", "macos:skipped", "⚠ 跳过 macos: macOS 只能在 Mac 电脑上打包",
                 "apk:running", "apk:success", "done", kNotSignedIn}},
        RunCase{
            "IpaWithoutRemoteMac",
            {"ipa"},
            "",
            false,
            {"ipa:pending", "ipa:skipped",
             "⚠ 跳过 ipa: 在 Windows 上打包 iOS 需要一台 Mac：请在「设置 → 远程 Mac」里配置", "done", kNotSignedIn}},
        RunCase{"PubGetFails",
                {"apk", "aab"},
                "fail=pub",
                true,
                {"apk:pending", "aab:pending", "apk:skipped", "aab:skipped", "✖ flutter pub get 失败，请检查依赖",
                 "done", kNotSignedIn}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(BuildFixture, SuccessNamesEveryArtifactInsideTheRunFolder) {
  BuildRequest r = request({"apk", "aab", "windows"});
  r.splitPerAbi = true;
  r.winZip = true;
  r.clean = true;
  r.buildName = " 2.1.0 ";
  build(r);
  const Json d = done();
  const std::string run_folder = d["outputDir"].get<std::string>();
  EXPECT_TRUE(
      std::regex_match(fs::path(run_folder).filename().string(), std::regex(R"(current_app_2\.1\.0_1_\d{8}_\d{6})")))
      << run_folder;
  EXPECT_EQ(fs::path(run_folder).parent_path(), project_.root() / "dist");
  std::vector<std::string> names;
  for (const Json& artifact : d["artifacts"]) {
    const fs::path path = artifact["path"].get<std::string>();
    EXPECT_EQ(path.parent_path(), fs::path(run_folder));
    EXPECT_EQ(artifact["size"].get<std::uint64_t>(), fs::file_size(path));
    names.push_back(artifact["target"].get<std::string>() + " " + path.filename().string());
  }
  EXPECT_EQ(names,
            (std::vector<std::string>{"apk current_app_2.1.0_1_arm64-v8a.apk",
                                      "apk current_app_2.1.0_1_armeabi-v7a.apk", "apk current_app_2.1.0_1_x86_64.apk",
                                      "aab current_app_2.1.0_1.aab", "windows current_app_2.1.0_1_windows.zip"}));
  EXPECT_EQ(lines("info")[0], "Flutter: " + display_path(flutter()));
  EXPECT_EQ(lines("info")[1], "项目: " + project_.path() + "  版本: 2.1.0+1");
  EXPECT_EQ(std::ranges::count(lines("info"), "正在压缩 Windows 产物…"), 1);
  EXPECT_EQ(std::ranges::count(lines("progress"), "###  50%"), 3);
}

TEST_F(BuildFixture, WindowsFolderCopyIsOneArtifactOfSizeZero) {
  build(request({"windows"}));
  ASSERT_EQ(done()["artifacts"].size(), 1u);
  const Json artifact = done()["artifacts"][0];
  EXPECT_TRUE(artifact["path"].get<std::string>().ends_with("current_app_1.0.0_1_windows"));
  EXPECT_EQ(artifact["size"], 0);
  EXPECT_TRUE(fs::is_regular_file(fs::path(artifact["path"].get<std::string>()) / "data" / "app.so"));
}

TEST_F(BuildFixture, RunErrorsEndTheRunBeforeAnyTarget) {
  // No Flutter anywhere.
  fs::remove(flutter());
  refresh_tool_path();
  build(request({"apk"}));
  EXPECT_EQ(trace(), (Trace{"✖ 未找到 Flutter SDK，请在「设置」中指定 Flutter 路径", "done", kNotSignedIn}));
  EXPECT_EQ(done()["outputDir"], "");
}

// The interface shows each target's last status: none may stay "pending".
TEST_F(BuildFixture, TargetsNeverStartedEndAsNotStartedWithTheRunError) {
  fake("fail=pub");
  BuildRequest r = request({"apk", "ipa"});
  r.pubGet = true;
  build(r);
  for (const std::string target : {"apk", "ipa"}) {
    EXPECT_EQ(tasks(target).back()["status"], "skipped") << target;
    EXPECT_EQ(tasks(target).back()["message"], "未开始：flutter pub get 失败，请检查依赖") << target;
  }
}

TEST_F(BuildFixture, APubspecNameThatLeavesTheOutputFolderIsRefused) {
  project_.write("pubspec.yaml", "name: ../../escape\nversion: 1.0.0+1\n");
  build(request({"apk"}));
  EXPECT_EQ(trace(), (Trace{"✖ 项目名、版本号或构建号含有不能用于文件名的字符", "done", kNotSignedIn}));
  EXPECT_FALSE(fs::exists(project_.root().parent_path().parent_path() / "escape_1.0.0_1"));
}

// A "dist" link that leads out of the project is not the output folder; one
// that stays inside is.
TEST_F(BuildFixture, ADistLinkLeadingOutsideTheProjectIsNotTheOutputFolder) {
  if (const auto& reason = test::links_unavailable()) GTEST_SKIP() << *reason;
  project_.link("dist", project_.outside());
  build(request({"apk"}));
  EXPECT_EQ(trace(), (Trace{"✖ " + std::string(kDistOutsideMessage), "done", kNotSignedIn}));
  EXPECT_TRUE(fs::is_empty(project_.outside()));
}

TEST_F(BuildFixture, ADistLinkThatStaysInsideTheProjectIsTheOutputFolder) {
  if (const auto& reason = test::links_unavailable()) GTEST_SKIP() << *reason;
  fs::create_directories(project_.root() / "out");
  project_.link("dist", project_.root() / "out");
  build(request({"apk"}));
  EXPECT_EQ(done()["success"], true);
  EXPECT_FALSE(fs::is_empty(project_.root() / "out"));
}

TEST_F(BuildFixture, StaleOutputsAreNotCollected) {
  project_.write("build/app/outputs/flutter-apk/app-release.apk", "yesterday");
  fs::last_write_time(project_.root() / "build/app/outputs/flutter-apk/app-release.apk",
                      fs::file_time_type::clock::now() - std::chrono::hours(24));
  fake("none=apk");
  build(request({"apk"}));
  EXPECT_EQ(tasks("apk").back()["message"], "Android APK 构建成功，但没有找到产物文件");
}

// A package dated after the build's end (an unpacked archive, a clock set
// ahead) is no output of this build, whether the build wrote others or not:
// it is named in the log and left where it is.
struct FutureDatedCase {
  const char* name;
  const char* fake;    // the fake flutter's settings
  const char* status;  // the target's end
};

class FutureDatedOutputs : public BuildFixture, public ::testing::WithParamInterface<FutureDatedCase> {};

TEST_P(FutureDatedOutputs, AreNamedInTheLogAndLeft) {
  const std::string stale = "build/app/outputs/flutter-apk/app-arm64-v8a-release.apk";
  project_.write(stale, "stale");
  fs::last_write_time(project_.root() / stale, fs::file_time_type::clock::now() + std::chrono::hours(24 * 365 * 5));
  fake(GetParam().fake);
  build(request({"apk"}));
  EXPECT_EQ(tasks("apk").back()["status"], GetParam().status);
  const Json finished = done();
  for (const Json& artifact : finished["artifacts"]) {
    EXPECT_EQ(artifact["path"].get<std::string>().find("arm64"), std::string::npos) << artifact;
  }
  EXPECT_EQ(lines("warn").front(), "⚠ 未收集 " + stale + "：文件的修改时间晚于本次打包结束的时间，不是这次打包生成的");
  EXPECT_EQ(project_.read(stale), "stale");
}

INSTANTIATE_TEST_SUITE_P(WithOrWithoutNewOutputs, FutureDatedOutputs,
                         ::testing::Values(FutureDatedCase{"NothingWritten", "none=apk", "failed"},
                                           FutureDatedCase{"ReleaseApkWritten", "", "success"}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- where outputs are taken from

// A folder outputs are taken from, or a folder on the way to it, that is a
// link (here to a folder outside holding a key or another project's package)
// fails the target, and nothing from there reaches the output folder. Flutter
// writes nothing, so only what the link shows could be collected.
struct LinkedOutputsCase {
  const char* name;
  std::string target;
  bool win_zip = false;
  std::string link;          // in the project, to the folder outside
  std::string outside_file;  // below that folder: what a collection would take
};

class LinkedOutputs : public BuildFixture, public ::testing::WithParamInterface<LinkedOutputsCase> {};

TEST_P(LinkedOutputs, FailTheTargetAndCollectNothing) {
  if (const auto& reason = test::links_unavailable()) GTEST_SKIP() << *reason;
  const LinkedOutputsCase& c = GetParam();
  const fs::path elsewhere = project_.outside() / "elsewhere";
  fs::create_directories((elsewhere / c.outside_file).parent_path());
  std::ofstream(elsewhere / c.outside_file, std::ios::binary) << "-----BEGIN OPENSSH PRIVATE KEY-----\n";
  project_.link(c.link, elsewhere);
  fake("none=windows,apk,appbundle");
  BuildRequest r = request({c.target});
  r.winZip = c.win_zip;
  build(r);
  ASSERT_FALSE(tasks(c.target).empty());
  EXPECT_EQ(tasks(c.target).back()["status"], "failed");
  EXPECT_EQ(tasks(c.target).back()["message"], linked_outputs_message(c.link));
  EXPECT_TRUE(done()["artifacts"].empty());
  const fs::path dist = project_.root() / "dist";
  if (fs::exists(dist)) {
    EXPECT_TRUE(test::tree_files(dist).empty());
  }
}

INSTANTIATE_TEST_SUITE_P(Links, LinkedOutputs,
                         ::testing::Values(LinkedOutputsCase{"WindowsReleaseFolderZipped", "windows", true,
                                                             "build/windows/x64/runner/Release", "id_ed25519"},
                                           LinkedOutputsCase{"WindowsBuildFolderCopied", "windows", false,
                                                             "build/windows", "x64/runner/Release/id_ed25519"},
                                           LinkedOutputsCase{"ApkFolder", "apk", false, "build/app/outputs/flutter-apk",
                                                             "private.apk"},
                                           LinkedOutputsCase{"WholeBuildFolder", "aab", false, "build",
                                                             "app/outputs/bundle/release/app-release.aab"}),
                         [](const auto& info) { return std::string(info.param.name); });

// Below the outputs folder too, a link to a folder is not searched: only the
// build's own APK is collected.
TEST_F(BuildFixture, APackageBehindALinkInTheOutputsFolderIsNotCollected) {
  if (const auto& reason = test::links_unavailable()) GTEST_SKIP() << *reason;
  const fs::path elsewhere = project_.outside() / "elsewhere";
  fs::create_directories(elsewhere);
  std::ofstream(elsewhere / "private.apk", std::ios::binary) << "another project's package\n";
  project_.link("build/app/outputs/flutter-apk/more", elsewhere);
  build(request({"apk"}));
  ASSERT_EQ(done()["artifacts"].size(), 1u);
  EXPECT_EQ(fs::path(done()["artifacts"][0]["path"].get<std::string>()).filename(), "current_app_1.0.0_1.apk");
}

// --- dart-defines

// A Flutter that reads dart-defines from a file (3.7 and later) gets them in
// a JSON file only the user can read, gone once the build has ended; an
// older one, or one whose version cannot be told, gets them on its command
// line. The log shows them masked either way.
struct DefinesCase {
  const char* name;
  std::optional<std::string> flutter_version;  // in the SDK's version file; none: no file
  bool through_file;
};

class DartDefines : public BuildFixture, public ::testing::WithParamInterface<DefinesCase> {};

TEST_P(DartDefines, ReachFlutterWithoutShowingTheirValues) {
  const DefinesCase& c = GetParam();
  if (c.flutter_version) {
    const fs::path version_file = flutter().parent_path().parent_path() / "bin" / "cache" / "flutter.version.json";
    fs::create_directories(version_file.parent_path());
    std::ofstream(version_file, std::ios::binary)
        << R"({"frameworkVersion":")" << *c.flutter_version << R"(","dartSdkVersion":"3.5.4"})";
  }
  const fs::path calls = home_.path() / "flutter-calls.log";
  env_.set("KS_FAKE_LOG", calls.string());
  BuildRequest r = request({"apk"});
  r.dartDefines = "API_KEY=sk-live-123\r\n# staging\nGREETING=a=b,c\n";
  build(r);
  EXPECT_EQ(done()["success"], true);

  std::vector<std::string> build_call;
  std::ifstream log(calls);
  for (std::string line; std::getline(log, line);) {
    if (line.starts_with("flutter\tbuild\t")) build_call.push_back(line);
  }
  ASSERT_EQ(build_call.size(), 1u);
  const fs::path record = project_.root() / ".fake-flutter.defines";
  if (c.through_file) {
    EXPECT_EQ(build_call[0].find("sk-live-123"), std::string::npos) << build_call[0];
    std::ifstream in(record, std::ios::binary);
    std::string file, mode, contents;
    std::getline(in, file);
    std::getline(in, mode);
    std::getline(in, contents, '\0');
    EXPECT_NE(build_call[0].find("\t--dart-define-from-file=" + file), std::string::npos) << build_call[0];
    EXPECT_EQ(Json::parse(contents), Json::parse(R"({"API_KEY":"sk-live-123","GREETING":"a=b,c"})"));
    if (platform::os_name() != "windows") {
      EXPECT_EQ(mode, "600");
    }
    EXPECT_FALSE(fs::exists(fs::path(file).parent_path())) << file;
  } else {
    EXPECT_NE(build_call[0].find("\t--dart-define=API_KEY=sk-live-123\t--dart-define=GREETING=a=b,c"),
              std::string::npos)
        << build_call[0];
    EXPECT_FALSE(fs::exists(record));
  }
  const auto commands = lines("cmd");
  const auto shown = std::ranges::find_if(
      commands, [](const std::string& line) { return line.find(" build apk ") != std::string::npos; });
  ASSERT_NE(shown, commands.end());
  EXPECT_TRUE(shown->ends_with(" --dart-define=API_KEY=*** --dart-define=GREETING=***")) << *shown;
  for (const std::string& line : commands) EXPECT_EQ(line.find("sk-live-123"), std::string::npos) << line;
}

INSTANTIATE_TEST_SUITE_P(
    FlutterVersions, DartDefines,
    ::testing::Values(DefinesCase{"Current", "3.24.5", true}, DefinesCase{"FirstWithTheFile", "3.7.0", true},
                      DefinesCase{"PreviewOfTheFirst", "3.7.0-1.2.pre", true}, DefinesCase{"NextMajor", "4.0.0", true},
                      DefinesCase{"Older", "3.3.10", false}, DefinesCase{"Unknown", std::nullopt, false}),
    [](const auto& info) { return std::string(info.param.name); });

// --- cancel

class BuildCancel : public BuildFixture {
 protected:
  // Cancels once the fake flutter has started its slow tree; gives its ids.
  std::vector<std::uint32_t> cancel_when_slow() {
    const fs::path pids = project_.root() / ".fake-flutter.pids";
    for (int i = 0; i < 2000 && !fs::exists(pids); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    cancel_long_task(*state_);
    std::ifstream in(pids);
    std::vector<std::uint32_t> ids;
    for (std::uint32_t id = 0; in >> id;) ids.push_back(id);
    return ids;
  }
  void expect_tree_gone(const std::vector<std::uint32_t>& ids) {
    ASSERT_EQ(ids.size(), 2u);
    for (std::uint32_t id : ids) EXPECT_TRUE(test::wait_until_gone(id)) << id;
  }
};

TEST_F(BuildCancel, DuringCleanSkipsEveryTargetAtZero) {
  fake("slow=clean");
  BuildRequest r = request({"apk", "aab"});
  r.clean = true;
  r.pubGet = true;
  start(r);
  const auto ids = cancel_when_slow();
  wait_for_end();
  expect_tree_gone(ids);
  EXPECT_EQ(trace(), (Trace{"apk:pending", "aab:pending", "apk:skipped", "aab:skipped", "done", kNotSignedIn}));
  EXPECT_EQ(tasks("apk").back()["durationMs"], 0);
  EXPECT_EQ(tasks("apk").back()["message"], "已取消");
  EXPECT_EQ(done()["cancelled"], true);
  EXPECT_FALSE(fs::exists(done()["outputDir"].get<std::string>()));
}

TEST_F(BuildCancel, DuringABuildSkipsItWithItsTimeAndTheRest) {
  fake("slow=apk");
  start(request({"windows", "apk", "aab"}));
  const auto ids = cancel_when_slow();
  wait_for_end();
  expect_tree_gone(ids);
  EXPECT_EQ(trace(), (Trace{"windows:pending", "apk:pending", "aab:pending", "windows:running", "windows:success",
                            "apk:running", "apk:skipped", "aab:skipped", "done", kNotSignedIn}));
  EXPECT_GT(tasks("apk").back()["durationMs"].get<std::uint64_t>(), 0u);
  EXPECT_EQ(tasks("aab").back()["durationMs"], 0);
  const Json d = done();
  EXPECT_EQ(d["cancelled"], true);
  EXPECT_EQ(d["success"], false);
  EXPECT_EQ(d["artifacts"].size(), 1u);  // the Windows copy made before the cancel
  EXPECT_TRUE(fs::is_directory(d["outputDir"].get<std::string>()));
}

TEST_F(BuildCancel, DuringTheZipKeepsTheArchiveButReportsNoArtifact) {
  app_.on_emit = [this](std::string_view, const Json& payload) {
    if (payload.contains("line") && payload["line"] == "正在压缩 Windows 产物…") state_->cancel_requested.store(true);
  };
  BuildRequest r = request({"windows"});
  r.winZip = true;
  build(r);
  EXPECT_EQ(tasks("windows").back()["status"], "skipped");
  EXPECT_TRUE(done()["artifacts"].empty());
  EXPECT_TRUE(fs::exists(fs::path(done()["outputDir"].get<std::string>()) / "current_app_1.0.0_1_windows.zip"));
}

TEST_F(BuildFixture, OnlyOneOfTwoConcurrentStartsRuns) {
  fake("lines=5");
  test::OnThread first([&] { return start_build(app_, state_, request({"apk"}), "1.0.0"); });
  test::OnThread second([&] { return start_build(app_, state_, request({"apk"}), "1.0.0"); });
  const auto first_started = first.result();
  const auto second_started = second.result();
  ASSERT_TRUE(first_started && second_started) << "a start did not return";
  const auto& a = *first_started;
  const auto& b = *second_started;
  EXPECT_NE(a.has_value(), b.has_value());
  EXPECT_EQ((a ? b : a).error(), "已有打包或安装任务正在进行");
  wait_for_end();
  EXPECT_EQ(tasks("apk").size(), 3u);
}

TEST_F(BuildFixture, EmptyTargetsAreRefusedBeforeTheBusyCheck) {
  state_->busy.store(true);
  EXPECT_EQ(start_build(app_, state_, request({}), "1.0.0").error(), "请至少选择一个打包平台");
  EXPECT_EQ(start_build(app_, state_, request({"apk"}), "1.0.0").error(), "已有打包或安装任务正在进行");
  state_->busy.store(false);
}

TEST_F(BuildFixture, CancelWhileIdleDoesNotCancelTheNextBuild) {
  cancel_long_task(*state_);
  fake("lines=5");
  build(request({"apk"}));
  EXPECT_EQ(done()["success"], true);
}

// --- the request as the interface sends it

TEST_F(BuildFixture, RequestReadingFollowsTheRecordRules) {
  const std::vector<std::pair<Json, bool>> cases{
      {Json{{"projectPath", project_.path()}, {"targets", {"apk"}}, {"unknownKey", 1}}, true},
      {Json::array({project_.path(), Json::array({"apk"})}), true},
      {Json{{"projectPath", project_.path()}, {"targets", {"apk"}}, {"iosExportMethod", nullptr}}, false},
      {Json{{"projectPath", project_.path()}, {"targets", {1}}}, false},
      {Json(std::vector<Json>(20, Json(false))), false},
  };
  fake("lines=5");
  std::size_t started = 0;
  for (const auto& [request_json, accepted] : cases) {
    const Answer answer = test::invoke_command(app_, "start_build", Json{{"request", request_json}});
    EXPECT_EQ(answer.ok, accepted) << request_json.dump() << " → " << answer.json;
    if (answer.ok) {
      EXPECT_EQ(answer.json, "null");
      wait_for_end(++started);
    }
  }
}

// --- endpoints

TEST_F(BuildFixture, SwitchedAddressesAreRestoredAfterTheBuild) {
  fake("lines=5");
  BuildRequest r = request({"apk"});
  r.endpointChanges = {{"lib/env.dart", 1, "https://dev.example.com/api", "https://staging.example.com/api"}};
  r.restoreEndpoints = true;
  // The file as the build saw it.
  std::string during_build;
  app_.on_emit = [&](std::string_view, const Json& payload) {
    if (payload.contains("line") && payload["line"] == "▶ 开始打包 Android APK")
      during_build = project_.read("lib/env.dart");
  };
  build(r);
  EXPECT_NE(during_build.find("staging.example.com"), std::string::npos);
  EXPECT_EQ(project_.read("lib/env.dart"), test::kEnvDart);
  EXPECT_EQ(lines("step").front(), "▶ 切换接口地址");
  EXPECT_EQ(lines("info")[0], "lib/env.dart:1  https://dev.example.com/api → https://staging.example.com/api");
  EXPECT_EQ(lines("info").back(), "已把接口地址恢复为打包前的值");
}

TEST_F(BuildFixture, AFailedSwitchBuildsNothingAndTouchesNoOtherLine) {
  // The second change is refused, so nothing is switched; the file also holds
  // the first change's new address on another line, which must stay.
  BuildRequest r = request({"apk"});
  r.endpointChanges = {{"lib/env.dart", 1, "https://dev.example.com/api", "https://prod.example.com/api"},
                       {"lib/env.dart", 2, "https://prod.example.com/api", "ftp://nowhere"}};
  r.restoreEndpoints = true;
  build(r);
  EXPECT_EQ(project_.read("lib/env.dart"), test::kEnvDart);
  const Trace t = trace();
  EXPECT_EQ(t.size(), 3u);
  EXPECT_EQ(t[1], "done");
  EXPECT_EQ(std::ranges::count(lines("info"), "已把接口地址恢复为打包前的值"), 0);
  EXPECT_TRUE(tasks("apk").empty());
}

TEST_F(BuildFixture, WithoutRestoreTheSwitchedAddressesStay) {
  fake("lines=5");
  BuildRequest r = request({"apk"});
  r.endpointChanges = {{"lib/env.dart", 1, "https://dev.example.com/api", "https://staging.example.com/api"}};
  build(r);
  EXPECT_NE(project_.read("lib/env.dart").find("staging.example.com"), std::string::npos);
}

// --- the build record (of signed projects: build_record_signing_test.cpp)

TEST_F(BuildFixture, TheUploadLineComesAfterDoneAndTheFreedGuard) {
  sign_in();
  fake("lines=5");
  bool busy_at_upload = true;
  app_.on_emit = [&](std::string_view, const Json& payload) {
    if (payload.contains("line") && payload["line"] == "已同步构建记录到Kestrin网")
      busy_at_upload = state_->busy.load();
  };
  build(request({"apk"}));
  EXPECT_FALSE(busy_at_upload);
  const auto events = app_.events();
  EXPECT_EQ(events[events.size() - 2].name, "build:done");
}

TEST_F(BuildCancel, DuringTheRestoreMakesTheRunCancelled) {
  fake("lines=5");
  app_.on_emit = [this](std::string_view, const Json& payload) {
    if (payload.contains("line") && payload["line"] == "已把接口地址恢复为打包前的值")
      state_->cancel_requested.store(true);
  };
  BuildRequest r = request({"apk"});
  r.endpointChanges = {{"lib/env.dart", 1, "https://dev.example.com/api", "https://staging.example.com/api"}};
  r.restoreEndpoints = true;
  build(r);
  EXPECT_EQ(tasks("apk").back()["status"], "success");
  EXPECT_EQ(done()["cancelled"], true);
  EXPECT_EQ(done()["success"], false);
}

TEST_F(BuildFixture, AFailedRestoreIsOnlyLogged) {
  fake("lines=5");
  BuildRequest r = request({"apk"});
  r.endpointChanges = {{"lib/env.dart", 1, "https://dev.example.com/api", "https://staging.example.com/api"}};
  r.restoreEndpoints = true;
  // Someone edits the switched line while the build runs.
  app_.on_emit = [&](std::string_view, const Json& payload) {
    if (payload.contains("line") && payload["line"] == "▶ 开始打包 Android APK") {
      project_.write("lib/env.dart", "const devApi = \"https://edited.example.com/api\";\n");
    }
  };
  build(r);
  const auto errors = lines("error");
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_TRUE(errors[0].starts_with("✖ 恢复接口地址失败：")) << errors[0];
  EXPECT_EQ(done()["success"], true);
  EXPECT_EQ(project_.read("lib/env.dart"), "const devApi = \"https://edited.example.com/api\";\n");
}

}  // namespace
}  // namespace ks
