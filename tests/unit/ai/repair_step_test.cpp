#include "ai/repair_step.h"

#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "ai/cache_removal.h"
#include "ai/command_filter.h"
#include "ai/step_program.h"
#include "platform/environment.h"
#include "platform/host_system.h"
#include "platform/process.h"
#include "platform/user_environment.h"
#include "support/fake_tools.h"
#include "support/file_links.h"
#include "support/paths.h"
#include "support/recording_app.h"
#include "support/scoped_env.h"
#include "support/temp_home.h"
#include "support/waits.h"
#include "util/files.h"
#include "util/path_text.h"

namespace ks::ai {
namespace {

namespace fs = std::filesystem;

// A private home with a project, a fake flutter first on the tool search
// path (tests/fake-tools/step-flutter: it prints its folder and
// PUB_HOSTED_URL, and exits with FAKE_EXIT) and recorders for git and dart,
// which log their calls and exit with the code in answers/NAME.code.
class RepairStep : public testing::Test {
 protected:
  RepairStep() {
    test::install_batch_stand_in(bin_, "flutter.bat", "step-flutter");
    for (const char* name : {"git", "dart"}) test::install_program_stand_in(bin_, name);
    fs::create_directories(project_);
    fs::create_directories(answers_);
    env_.set("PATH",
             bin_.string() + platform::kPathListSeparator + platform::env_get("PATH").value_or("/usr/bin:/bin"));
    env_.set("KS_FAKE_LOG", log_.string());
    env_.set("KS_FAKE_DIR", answers_.string());
    // Values inherited from the machine would change the results: a PUB_HOSTED_URL that is already
    // set, for instance, is kept and would replace the mirror the first test expects.
    for (const char* name :
         {"PUB_HOSTED_URL", "FAKE_EXIT", "FAKE_WAIT", "ANDROID_HOME", "ANDROID_SDK_ROOT", "JAVA_HOME"}) {
      env_.unset(name);
    }
    // This has to come after PATH is set, because the tool search path is rebuilt from it. A test
    // that changes PATH later calls it again.
    refresh_tool_path();
  }
  // The step can outlive the call that started it, and the members below are destroyed right after
  // this body. Waiting for the flag keeps a running step from losing its home folder and
  // environment. A test that sets the flag by hand must clear it again.
  ~RepairStep() override {
    EXPECT_TRUE(test::eventually([this] { return !state_->busy.load(); })) << "the step still runs";
  }

  // Notes how many events exist before the step starts, so that finish() and log() see this step's
  // events and not those of an earlier one. The value must be taken first, as the step may send
  // events before ai_run_step returns. An error result means the command was turned down and no
  // "ai:done" is to be waited for.
  std::expected<void, std::string> start(const std::string& command, const std::string& cwd = "") {
    first_event_ = app_.events().size();
    return ai_run_step(command, cwd, app_, state_);
  }

  // Waits for "ai:done" and the guard's release; the payload of "ai:done".
  Json finish() {
    // The size check keeps the "ai:done" of an earlier step from ending the wait. It also makes
    // back() valid, since a size above first_event_ means the list is not empty.
    const auto ended = app_.wait_until(
        [this](const auto& events) { return events.size() > first_event_ && events.back().name == "ai:done"; });
    EXPECT_TRUE(ended);
    // Without the event there is no payload to return. A null equals neither true nor false, so
    // the caller's comparison fails as well.
    if (!ended) return nullptr;
    // "ai:done" may be seen while the flag is still set. Returning then would let the next start()
    // in the same test be turned down as a second task.
    EXPECT_TRUE(test::eventually([this] { return !state_->busy.load(); })) << "the guard is still held";
    return app_.events().back().payload;
  }

  // Runs the command in the project to its end; the payload of "ai:done".
  Json run(const std::string& command) {
    fs::remove(log_);
    EXPECT_TRUE(start(command, project_.string())) << command;
    return finish();
  }

  // The recorded calls in order, program name first: "git --version" becomes {"git", "--version"}.
  // A step that started no recorder gives an empty list.
  std::vector<std::vector<std::string>> runs() const { return test::recorded_runs(log_); }

  // What the "$" line says of the folder a step runs in.
  std::string in_project() const { return "（在项目文件夹 " + project_.string() + " 中执行）"; }
  std::string in_home() const { return "（没有打开的项目，在用户主文件夹 " + home_.path().string() + " 中执行）"; }

  // Level and text must both match in full, so a message that merely contains `line` does not
  // count.
  bool logged(const std::string& level, const std::string& line) const {
    const auto lines = log();
    return std::ranges::find(lines, std::make_pair(level, line)) != lines.end();
  }

  // The last output line that starts with `prefix`.
  std::string output_line(const std::string& prefix) const {
    std::string found;
    for (const auto& [level, line] : log()) {
      // Later matches overwrite earlier ones, which makes the last one win. If nothing matches,
      // the result is an empty string.
      if (level == "info" && line.starts_with(prefix)) found = line;
    }
    return found;
  }

  // The log of the last step.
  std::vector<std::pair<std::string, std::string>> log() const {
    std::vector<std::pair<std::string, std::string>> lines;
    // Takes its own copy of the list, then skips what was there before start(). With first_event_
    // at 7, reading begins at the eighth event.
    const auto events = app_.events();
    for (std::size_t i = first_event_; i < events.size(); ++i) {
      if (events[i].name == "ai:log") lines.emplace_back(events[i].payload["level"], events[i].payload["line"]);
    }
    return lines;
  }

  // The folders that make a folder a Flutter SDK (its bin/flutter script
  // beside the stand-in, bin/internal, packages/flutter).
  static void make_flutter_sdk_layout(const fs::path& sdk) {
    fs::create_directories(sdk / "bin" / "internal");
    fs::create_directories(sdk / "packages" / "flutter" / "lib");
    if (!fs::exists(sdk / "bin" / "flutter")) std::ofstream(sdk / "bin" / "flutter") << "#!/usr/bin/env bash\n";
  }

  // Rebuilds the tool search path once env_ has given PATH back.
  struct ToolPathRefresh {
    ~ToolPathRefresh() { refresh_tool_path(); }
  };

  // The order of these members matters. The paths below are built from home_, so it comes first
  // and is destroyed last, after everything that uses the folder.
  test::TempHome home_;
  // Not home/bin: the folder above a flutter's "bin" counts as its SDK.
  fs::path bin_ = home_.path() / "tools" / "bin";
  fs::path project_ = home_.path() / "project";
  fs::path answers_ = home_.path() / "answers";
  fs::path log_ = home_.path() / "calls.log";
  // Declared before env_ and so destroyed after it: env_ restores PATH first, then this rebuilds
  // the tool search path from the restored value. Swapped, later tests would search a folder that
  // is gone.
  ToolPathRefresh refresh_;
  test::ScopedEnv env_;
  test::RecordingApp app_;
  // Shared with the running step, which holds the busy flag through it. Tests also set the flag
  // themselves to play a task already in progress.
  std::shared_ptr<LongTaskState> state_ = std::make_shared<LongTaskState>();
  // Index of the first event that belongs to the last step started; start() sets it.
  std::size_t first_event_ = 0;
};

TEST_F(RepairStep, RunsTheCommandInTheProjectWithALiveLog) {
  // The blanks around the command are dropped from the "$" line. "2>&1" is shown there but is not
  // passed on, as the program reports just "pub get" as its arguments.
  ASSERT_TRUE(start("  flutter pub get 2>&1 ", project_.string()));
  EXPECT_EQ(finish(), true);
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"cmd", "$ flutter pub get 2>&1（在项目文件夹 " + project_.string() + " 中执行）"},
      {"info", "args: pub get"},
      {"info", "cwd: " + project_.string()},
      {"info", "mirror: https://pub.flutter-io.cn"},
      {"stderr", "warn"},
      {"ok", "✔ 执行成功"}};
  // Two stable partitions bring the lines into a fixed order. If "warn" arrives second, the first
  // moves it behind "ok", and the second then moves "ok" behind "warn". The info lines keep their
  // order throughout, so a mix-up within standard output would still fail the test.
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

TEST_F(RepairStep, AProgramMissingFromTheToolPathEndsFailedAndFreesTheGuard) {
  // With an empty search path the command still passes the checks in start(). The missing program
  // shows up later, as a log line and a failed "ai:done".
  env_.set("PATH", "");
  refresh_tool_path();
  ASSERT_TRUE(start("flutter doctor"));
  EXPECT_EQ(finish(), false);
  EXPECT_EQ(log(),
            (std::vector<std::pair<std::string, std::string>>{
                {"cmd", "$ flutter doctor" + in_home()}, {"error", "找不到程序 flutter"}, {"error", "✖ 执行失败"}}));
}

TEST_F(RepairStep, ARefusedCommandNeverTouchesTheGuard) {
  // The flag is set beforehand to prove the order of the checks: the answer is the refusal of the
  // command, not the message about a running task. The flag must also stay set, since it belongs
  // to the other task.
  state_->busy = true;
  EXPECT_EQ(start("sudo gem install cocoapods"), std::unexpected(std::string("需要管理员权限，请复制到终端自己执行")));
  EXPECT_TRUE(state_->busy.load());
  // Now the flag is free, and a refused command must leave it free. Clearing it here also lets the
  // fixture's destructor finish its wait.
  state_->busy = false;
  EXPECT_EQ(start("flutter doctor > x"), std::unexpected(std::string("不允许重定向写文件")));
  EXPECT_FALSE(state_->busy.load());
  EXPECT_TRUE(app_.events().empty());
}

TEST_F(RepairStep, ASecondStepWaitsForTheFirst) {
  const fs::path release = home_.path() / "release";
  // Names a file for the fake flutter to wait for, which holds the first step open for as long as
  // the test needs. A plain delay would make the second start() a race.
  env_.set("FAKE_WAIT", release.string());
  ASSERT_TRUE(start("flutter doctor"));
  // The second call is turned down at once, not queued. It also moves first_event_ on, which does
  // no harm, because the first step's "ai:done" comes after the file below is written.
  EXPECT_EQ(start("flutter doctor"), std::unexpected(std::string("已有打包或安装任务正在进行")));
  std::ofstream(release) << "go";
  EXPECT_EQ(finish(), true);
}

TEST_F(RepairStep, WithoutAUsableFolderTheStepRunsInTheHomeFolder) {
  std::ofstream(home_.path() / "a-file") << "x";
  const fs::path project = home_.path() / "project";
  fs::create_directories(project);
  // An empty path, a file and a missing folder are treated alike: the step falls back to the home
  // folder and counts as having no project.
  for (const fs::path& unusable : {fs::path(), home_.path() / "a-file", home_.path() / "missing"}) {
    const StepPlaces places = step_places(unusable.string());
    EXPECT_EQ(places.folder, home_.path()) << unusable;
    EXPECT_EQ(places.project, std::nullopt) << unusable;
  }
  EXPECT_EQ(step_places(project.string()).folder, project);
  // Paths are compared by their text, and "project/" differs from "project". The trailing slash
  // must therefore be gone from the result.
  EXPECT_EQ(step_places(project.string() + "/").project, project);
  // A folder named in Chinese, as UTF-8 text on every system.
  const fs::path chinese = home_.path() / path_from_text("项目").value();
  fs::create_directories(chinese);
  EXPECT_EQ(step_places(display_path(chinese)).folder, chinese);
  ASSERT_TRUE(start("flutter doctor", (home_.path() / "missing").string()));
  finish();
  EXPECT_EQ(output_line("cwd: "), "cwd: " + home_.path().string());
  EXPECT_EQ(log().front(), std::make_pair(std::string("cmd"), "$ flutter doctor" + in_home()));
}

TEST_F(RepairStep, TheUsersOwnPackageMirrorWins) {
  // An empty value counts as set: the program then sees an empty mirror, not the default that an
  // unset variable gets in the first test.
  for (const std::string mirror : {"", "https://mirror.example"}) {
    env_.set("PUB_HOSTED_URL", mirror);
    ASSERT_TRUE(start("flutter pub get"));
    finish();
    // Log lines lose their trailing blanks.
    EXPECT_EQ(output_line("mirror:"), mirror.empty() ? "mirror:" : "mirror: " + mirror);
  }
}

// setx stands in for the real one: the user's environment holds what it
// would have stored.
TEST_F(RepairStep, AVariableTheStepSetsForTheUserReachesTheNextStep) {
  test::install_program_stand_in(bin_, "setx");
  refresh_tool_path();
  // The fixture does not clear this variable. A value from the machine would make the check
  // further down fail.
  env_.unset("FLUTTER_STORAGE_BASE_URL");
  ASSERT_TRUE(platform::user_env_set("PUB_HOSTED_URL", "https://pub.dev"));
  ASSERT_TRUE(platform::user_env_set("FLUTTER_STORAGE_BASE_URL", "https://storage.googleapis.com"));
  ASSERT_TRUE(start("setx PUB_HOSTED_URL https://pub.dev"));
  EXPECT_EQ(finish(), true);
  EXPECT_EQ(platform::env_get("PUB_HOSTED_URL"), "https://pub.dev");
  // Only what the step set is taken over.
  EXPECT_FALSE(platform::env_get("FLUTTER_STORAGE_BASE_URL"));
  ASSERT_TRUE(start("flutter pub get"));
  finish();
  EXPECT_EQ(output_line("mirror:"), "mirror: https://pub.dev");
}

TEST_F(RepairStep, SubCommandsRunAsTheirSeparatorsSay) {
  // Makes the git recorder exit with 1 while dart succeeds, so each case shows what a separator
  // does after a failure.
  std::ofstream(answers_ / "git.code") << "1";
  using Runs = std::vector<std::vector<std::string>>;
  // In "git --version && dart --version || dart pub get", git fails, "&&" skips the first dart,
  // and "||" runs the second, which makes the step succeed. A line break separates like ";", and
  // the last command run decides the result. ";;" acts as one separator, so that case ends with
  // git's failure.
  const Runs git = {{"git", "--version"}};
  const struct {
    std::string command;
    Runs runs;
    bool success;
  } cases[] = {
      {"git --version && dart --version", git, false},
      {"git --version || dart --version", {git[0], {"dart", "--version"}}, true},
      {"git --version ; dart --version", {git[0], {"dart", "--version"}}, true},
      {"git --version & dart --version", {git[0], {"dart", "--version"}}, true},
      {"git --version && dart --version || dart pub get", {git[0], {"dart", "pub", "get"}}, true},
      {"dart --version && git --version\ndart pub get", {{"dart", "--version"}, git[0], {"dart", "pub", "get"}}, true},
      {"dart --version;; git --version", {{"dart", "--version"}, git[0]}, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(run(c.command), c.success) << c.command;
    EXPECT_EQ(runs(), c.runs) << c.command;
  }
}

TEST_F(RepairStep, VariablesAndLicenceAnswersReachTheProgramsAsChecked) {
  // Has the recorders log the value of this variable next to each call, under the name "dart@env".
  env_.set("KS_FAKE_ENV", "PUB_HOSTED_URL");
  env_.set("PUB_HOSTED_URL", "https://own.example");
  // An assignment in front of a command holds for that command alone: the first dart sees the
  // mirror, the second the value the user had set.
  EXPECT_EQ(run("PUB_HOSTED_URL=https://pub.flutter-io.cn dart pub get && dart --version"), true);
  EXPECT_EQ(test::recorded_calls(log_, "dart@env"),
            (std::vector<std::vector<std::string>>{{"PUB_HOSTED_URL=https://pub.flutter-io.cn"},
                                                   {"PUB_HOSTED_URL=https://own.example"}}));
  fs::remove(log_);
  // An export lasts for the commands that follow it in the step, so dart sees the new value
  // although it stands after "&&".
  EXPECT_EQ(run("export PUB_HOSTED_URL=https://pub.flutter-io.cn && dart --version"), true);
  EXPECT_EQ(test::recorded_calls(log_, "dart@env"),
            (std::vector<std::vector<std::string>>{{"PUB_HOSTED_URL=https://pub.flutter-io.cn"}}));
  // "yes" has no end in a shell, but here it supplies 60 answers, while "echo y" supplies one. The
  // fake flutter reports how many lines it read.
  for (const auto& [command, answers] : {std::pair{"yes | flutter doctor --android-licenses", "answers: 60"},
                                         std::pair{"echo y | flutter doctor --android-licenses", "answers: 1"}}) {
    EXPECT_EQ(run(command), true) << command;
    EXPECT_EQ(output_line("answers:"), answers) << command;
    // The log shows the command as it was typed, with the part before the pipe. The std::string is
    // needed because two character pointers cannot be joined with "+".
    EXPECT_EQ(log().front(), std::make_pair(std::string("cmd"), "$ " + std::string(command) + in_project()));
  }
}

TEST_F(RepairStep, AProgramPathMustLeadIntoTheToolChainOrBeTheProjectsGradlew) {
  const fs::path sdk = home_.path() / "android-sdk";
  fs::create_directories(sdk / "platform-tools");
  env_.set("ANDROID_HOME", sdk.string());
  const fs::path sdkmanager_folder = sdk / "cmdline-tools" / "latest" / "bin";
  test::install_program_stand_in(sdkmanager_folder, "sdkmanager", test::StandIn::copy);
  test::install_program_stand_in(home_.path() / "elsewhere", "sdkmanager", test::StandIn::copy);
  // A tool's name inside the project is not enough: "./sdkmanager" is refused there, while the
  // project's own gradlew may run.
  test::install_program_stand_in(project_, "sdkmanager", test::StandIn::copy);
  test::install_batch_stand_in(project_ / "android", "gradlew.bat", "recorder", test::StandIn::copy);
  test::install_batch_stand_in(home_.path() / "other", "gradlew.bat", "recorder", test::StandIn::copy);
  // Written with forward slashes on every system, so the same command text can be used everywhere.
  const std::string in_sdk = (sdkmanager_folder / "sdkmanager").generic_string();
  const std::string elsewhere = (home_.path() / "elsewhere" / "sdkmanager").generic_string();
  const auto refused = [](const std::string& word) {
    return "只能运行 Flutter SDK、Android SDK、JDK 里的程序或项目自己的 gradlew，不能运行 " + word;
  };
  using Runs = std::vector<std::vector<std::string>>;
  // An empty error means the step must succeed. The plain word "gradlew" works after "cd android"
  // because it lies in that folder, but is not found from the project's root. A "cd" to the other
  // gradlew's folder is refused before gradlew is reached.
  const struct {
    std::string command;
    Runs runs;
    std::string error;  // the refusal logged, when the step is refused
  } cases[] = {
      {in_sdk + " --list", {{"sdkmanager", "--list"}}, ""},
      {"~/android-sdk/cmdline-tools/latest/bin/sdkmanager --list", {{"sdkmanager", "--list"}}, ""},
      {elsewhere + " --list", {}, refused(elsewhere)},
      {"./sdkmanager --list", {}, refused("./sdkmanager")},
      {"cd android && ./gradlew clean", {{"gradlew", "clean"}}, ""},
      {"cd android && gradlew --stop", {{"gradlew", "--stop"}}, ""},
      {"cd ../other && ./gradlew clean", {}, "cd 只能进入本项目里的文件夹，不能进入 ../other"},
      {"../other/gradlew clean", {}, refused("../other/gradlew")},
      {"gradlew clean", {}, "找不到程序 gradlew"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(run(c.command), c.error.empty()) << c.command;
    EXPECT_EQ(runs(), c.runs) << c.command;
    if (!c.error.empty()) {
      EXPECT_TRUE(logged("error", c.error)) << c.command;
    }
  }
}

// A Java runtime without the compiler is no JDK, so its programs are not
// the tool chain's, even named by JAVA_HOME.
// Nor is a system folder such as /usr, which holds java and javac in its bin
// but is not laid out as a JDK.
TEST_F(RepairStep, AProgramPathLeadsIntoAJdkOnlyWhenItHoldsTheCompiler) {
  const fs::path jdk = home_.path() / "jdk";
  const fs::path jre = home_.path() / "jre";
  const fs::path usr = home_.path() / "usr";
  // Each refused folder lacks one thing. "usr" has the compiler but neither the release file nor
  // lib/modules; "jre" has both of these but no javac. Only "jdk" has all of them.
  for (const fs::path& folder : {jdk, usr}) {
    for (const char* name : {"java", "javac", "keytool"}) {
      test::install_program_stand_in(folder / "bin", name, test::StandIn::copy);
    }
  }
  for (const fs::path& folder : {jdk, jre}) {
    fs::create_directories(folder / "lib");
    std::ofstream(folder / "release") << "JAVA_VERSION=\"17.0.12\"\n";
    std::ofstream(folder / "lib" / "modules") << "x";
  }
  for (const char* name : {"java", "keytool"}) test::install_program_stand_in(jre / "bin", name, test::StandIn::copy);
  for (const auto& [folder, allowed] : {std::pair{jdk, true}, std::pair{jre, false}, std::pair{usr, false}}) {
    // JAVA_HOME names the folder under test in each round, so a refusal comes from what the folder
    // holds and not from its being unknown.
    env_.set("JAVA_HOME", folder.string());
    const std::string keytool = (folder / "bin" / "keytool").generic_string();
    EXPECT_EQ(run(keytool + " -list"), allowed) << keytool;
    using Runs = std::vector<std::vector<std::string>>;
    EXPECT_EQ(runs(), (allowed ? Runs{{"keytool", "-list"}} : Runs{})) << keytool;
  }
}

TEST_F(RepairStep, RmRemovesTheCheckedCachesAndNothingElse) {
  const auto make = [](const fs::path& file) {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << "x";
  };
  make(project_ / "build" / "sub" / "a.txt");
  make(project_ / "ios" / "Pods" / "b.txt");
  EXPECT_EQ(run("rm -rf build/ ios/Pods"), true);
  EXPECT_FALSE(fs::exists(project_ / "build"));
  EXPECT_FALSE(fs::exists(project_ / "ios" / "Pods"));
  // Removing ios/Pods must leave its parent folder in place.
  EXPECT_TRUE(fs::exists(project_ / "ios"));

  // The file does not exist here. Without -f that is an error, with -f it is a success. This is
  // settled before the question of whether the path is a cache: the same name in the project's
  // root is refused in a later test, where the file exists.
  EXPECT_EQ(run("rm Podfile.lock"), false);
  EXPECT_TRUE(logged("error", "rm 找不到 Podfile.lock"));
  EXPECT_EQ(run("rm -f Podfile.lock"), true);
  make(project_ / "build" / "a.txt");
  // "build" is a removable cache, so what fails here is the missing -r. The folder's contents must
  // stay untouched.
  EXPECT_EQ(run("rm build"), false);
  EXPECT_TRUE(logged("error", "rm 不能删除文件夹（需要 -r）：build"));
  EXPECT_TRUE(fs::exists(project_ / "build" / "a.txt"));
}

// Git's pack files and Gradle's caches hold read-only files, which Windows
// removes only once the attribute is cleared.
TEST_F(RepairStep, RmRemovesReadOnlyFilesInACache) {
  const fs::path pack = project_ / "build" / "objects" / "pack" / "a.pack";
  fs::create_directories(pack.parent_path());
  std::ofstream(pack) << "x";
  // Takes write permission from everyone, the owner included, which on Windows sets the read-only
  // attribute.
  fs::permissions(pack, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
  EXPECT_EQ(run("rm -rf build"), true);
  EXPECT_FALSE(fs::exists(project_ / "build"));
}

// Only the known caches where they resolve, or what lies in them: the
// project's own, the tools' caches in the home folder and the Flutter SDK's
// bin/cache. A folder that only has a cache's name is none.
TEST_F(RepairStep, RmRemovesOnlyTheKnownCachesWhereTheyResolve) {
  const auto make = [](const fs::path& file) {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << "x";
  };
  // A Flutter SDK of its own, laid out as one, with its flutter first on the path.
  const fs::path sdk_bin = home_.path() / "flutter" / "bin";
  test::install_batch_stand_in(sdk_bin, "flutter.bat", "step-flutter", test::StandIn::copy);
  make_flutter_sdk_layout(sdk_bin.parent_path());
  // The project's Android tree as Flutter writes it, with a library module
  // beside the app and a folder that is no module.
  fs::copy(test::fixtures_dir() / "projects" / "current_app" / "android", project_ / "android",
           fs::copy_options::recursive);
  make(project_ / "android" / "mylib" / "build.gradle");
  make(project_ / "android" / "notes" / "todo.txt");
  // This SDK goes in front of the fixture's fake flutter, so it is the one found and its bin/cache
  // is the one that counts.
  env_.set("PATH", sdk_bin.string() + platform::kPathListSeparator + platform::env_get("PATH").value_or(""));
  refresh_tool_path();
  const fs::path sdk_cache = sdk_bin / "cache";
  const fs::path other_build = home_.path() / "work" / "otherapp" / "build";
  // A "build" folder counts by where it lies: android/mylib has a build.gradle and is a module,
  // android/notes has none, and android/app/src is merely a folder inside one. Podfile.lock may go
  // beside Pods in ios or macos, but not from the project's root. After "cd macos", the names are
  // taken from that folder.
  const struct {
    std::string command;
    std::vector<fs::path> files;  // what the command names, made before it runs
    bool removed;
  } cases[] = {
      {"rm -rf build", {project_ / "build" / "a.txt"}, true},
      {"rm -rf ./build/app", {project_ / "build" / "app" / "a.txt"}, true},
      {"rm -rf .dart_tool ios/Pods macos/Pods/",
       {project_ / ".dart_tool" / "a.json", project_ / "ios" / "Pods" / "a.txt", project_ / "macos" / "Pods" / "a.txt"},
       true},
      {"rm -rf ~/.gradle/caches/", {home_.path() / ".gradle" / "caches" / "a.bin"}, true},
      {"rm -rf ~/.pub-cache", {home_.path() / ".pub-cache" / "a.txt"}, true},
      {"rm -rf " + sdk_cache.generic_string(), {sdk_cache / "a.txt"}, true},
      {"rm -rf ~/Documents/build", {home_.path() / "Documents" / "build" / "thesis.docx"}, false},
      {"rm -rf ~/Documents/Pods", {home_.path() / "Documents" / "Pods" / "thesis.docx"}, false},
      {"rm -rf " + other_build.generic_string(), {other_build / "a.txt"}, false},
      {"rm -rf android/app/build", {project_ / "android" / "app" / "build" / "a.txt"}, true},
      {"rm -rf android/build/", {project_ / "android" / "build" / "a.txt"}, true},
      {"rm -rf android/mylib/build", {project_ / "android" / "mylib" / "build" / "a.txt"}, true},
      {"rm -rf ios/Pods ios/Podfile.lock",
       {project_ / "ios" / "Pods" / "a.txt", project_ / "ios" / "Podfile.lock"},
       true},
      {"cd macos && rm -rf Pods Podfile.lock",
       {project_ / "macos" / "Pods" / "a.txt", project_ / "macos" / "Podfile.lock"},
       true},
      {"rm -rf Podfile.lock", {project_ / "Podfile.lock"}, false},
      {"rm -rf android/notes/build", {project_ / "android" / "notes" / "build" / "a.txt"}, false},
      {"rm -rf android/app/src/build", {project_ / "android" / "app" / "src" / "build" / "a.txt"}, false},
      {"rm -rf ~/project/lib/build", {project_ / "lib" / "build" / "a.dat"}, false},
      {"rm -rf " + (home_.path() / "other" / "bin" / "cache").generic_string(),
       {home_.path() / "other" / "bin" / "cache" / "a.txt"},
       false},
  };
  for (const auto& c : cases) {
    for (const fs::path& file : c.files) make(file);
    // The text after the last blank is the path the refusal names: "rm -rf ~/Documents/build"
    // gives "~/Documents/build". The refused cases name one path each, so the last word is the
    // right one.
    const std::string word = c.command.substr(c.command.rfind(' ') + 1);
    EXPECT_EQ(run(c.command), c.removed) << c.command;
    for (const fs::path& file : c.files) EXPECT_EQ(fs::exists(file), !c.removed) << c.command << ": " << file;
    if (!c.removed) {
      EXPECT_TRUE(logged("error", removable_caches_refusal(word))) << c.command;
    }
  }
  // Nothing is removed when one path of several is refused.
  make(project_ / "build" / "a.txt");
  // The permitted path stands first on purpose. If paths were checked and removed one by one,
  // "build" would be gone before the refusal of the second.
  EXPECT_EQ(run("rm -rf build ~/Documents/build"), false);
  EXPECT_TRUE(fs::exists(project_ / "build" / "a.txt"));

  // A wrapper script ~/bin/flutter first on the path makes no Flutter SDK of
  // the home folder: its bin/cache is the user's own.
  test::install_batch_stand_in(home_.path() / "bin", "flutter.bat", "step-flutter", test::StandIn::copy);
  make(home_.path() / "bin" / "cache" / "notes.txt");
  // The home folder's flutter is now found first, yet home has neither bin/internal nor
  // packages/flutter. Being the parent of a "bin" with flutter in it is not enough to be an SDK.
  env_.set("PATH",
           (home_.path() / "bin").string() + platform::kPathListSeparator + platform::env_get("PATH").value_or(""));
  refresh_tool_path();
  EXPECT_EQ(run("rm -rf ~/bin/cache"), false);
  EXPECT_TRUE(logged("error", removable_caches_refusal("~/bin/cache")));
  EXPECT_TRUE(fs::exists(home_.path() / "bin" / "cache" / "notes.txt"));
}

// Xcode's and CocoaPods' caches in the home folder are caches on a Mac only.
TEST_F(RepairStep, XcodeAndCocoaPodsCachesAreRemovableOnAMacOnly) {
  const fs::path derived = home_.path() / "Library" / "Developer" / "Xcode" / "DerivedData";
  const fs::path pods = home_.path() / "Library" / "Caches" / "CocoaPods";
  fs::create_directories(derived);
  fs::create_directories(pods);
  const StepPlaces places{project_, project_, home_.path()};
  // The system is passed in by name, so the rules for all three are checked on whichever one runs
  // the test.
  for (const auto& [os, removable] :
       {std::pair{"macos", true}, std::pair{"windows", false}, std::pair{"linux", false}}) {
    const auto caches = resolved_caches(places, os);
    for (const fs::path& cache : {derived, pods}) {
      // Both sides are compared in resolved form, since the temporary home may itself be reached
      // through a link.
      EXPECT_EQ(std::ranges::find(caches, resolved_path(cache).value()) != caches.end(), removable)
          << os << " " << cache;
    }
  }
}

// A cd never leaves the open project, links resolved; without a project
// there is none.
TEST_F(RepairStep, ACdStaysInTheOpenProject) {
  fs::create_directories(project_ / "android");
  fs::create_directories(home_.path() / "work" / "otherapp");
  const std::string outside = (home_.path() / "work" / "otherapp").generic_string();
  const auto refused = [](const std::string& word) { return "cd 只能进入本项目里的文件夹，不能进入 " + word; };
  using Runs = std::vector<std::vector<std::string>>;
  // A refused "cd" ends the whole step: in the last case even the command after "||" does not run,
  // unlike after a program that merely failed. Going down and back up with "cd android && cd .."
  // is fine, because the result is still the project.
  const struct {
    std::string command;
    Runs runs;
    std::string error;
  } cases[] = {
      {"cd android && dart --version", {{"dart", "--version"}}, ""},
      {"cd android && cd .. && dart --version", {{"dart", "--version"}}, ""},
      {"cd ~/work/otherapp && dart pub get", {}, refused("~/work/otherapp")},
      {"cd " + outside + " && dart pub get", {}, refused(outside)},
      {"cd .. && dart pub get", {}, refused("..")},
      {"cd /d " + outside + " || dart pub get", {}, refused(outside)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(run(c.command), c.error.empty()) << c.command;
    EXPECT_EQ(runs(), c.runs) << c.command;
    if (!c.error.empty()) {
      EXPECT_TRUE(logged("error", c.error)) << c.command;
    }
  }
  // start() does not clear the call log as run() does, and the cases above may have left entries
  // in it.
  fs::remove(log_);
  // No project is passed, so the step runs in the home folder. The folder "project" does exist
  // there, but without an open project there is nothing a "cd" may enter.
  ASSERT_TRUE(start("cd project && dart --version"));
  EXPECT_EQ(finish(), false);
  EXPECT_TRUE(logged("error", refused("project")));
  EXPECT_EQ(runs(), Runs{});

  if (const auto& why = test::links_unavailable()) GTEST_SKIP() << *why;
  // By its text the path lies inside the project; only resolving the link shows that it leads out.
  // Systems without links skip from here on, after the checks above have run.
  test::make_link(home_.path() / "work" / "otherapp", project_ / "elsewhere");
  EXPECT_EQ(run("cd elsewhere && dart pub get"), false);
  EXPECT_TRUE(logged("error", refused("elsewhere")));
  EXPECT_EQ(runs(), Runs{});
}

TEST_F(RepairStep, RmNeverRemovesThroughALink) {
  if (const auto& why = test::links_unavailable()) GTEST_SKIP() << *why;
  const fs::path outside = home_.path() / "outside";
  fs::create_directories(outside / "Pods");
  std::ofstream(outside / "keep") << "x";
  std::ofstream(outside / "Pods" / "keep") << "x";
  // "build" is itself a link, while ios/Pods is a real folder reached through one. Both spellings
  // are tried because a trailing slash makes many systems follow the link instead of naming it.
  test::make_link(outside, project_ / "build");
  test::make_link(outside, project_ / "ios");
  for (const std::string path : {"build/", "build", "ios/Pods", "ios/Pods/"}) {
    EXPECT_EQ(run("rm -rf " + path), false) << path;
    EXPECT_TRUE(logged("error", "rm 不能删除链接或经过链接的路径：" + path)) << path;
  }
  EXPECT_TRUE(fs::exists(outside / "keep"));
  EXPECT_TRUE(fs::exists(outside / "Pods" / "keep"));
  // The refusal leaves the link itself in place too, not just the files behind it.
  EXPECT_TRUE(test::links_to(project_ / "build", outside));

  // Wine removes no Unix link to a folder (RemoveDirectoryW follows it).
  if (test::dangling_links_hidden()) return;
  // A link inside a removed cache goes, what it leads to stays.
  fs::remove(project_ / "build");
  fs::create_directories(project_ / "build");
  test::make_link(outside, project_ / "build" / "out");
  EXPECT_EQ(run("rm -rf build"), true);
  // symlink_status looks at the entry itself. A plain exists() follows links and would report a
  // dangling one as gone.
  EXPECT_FALSE(fs::exists(fs::symlink_status(project_ / "build")));
  EXPECT_TRUE(fs::exists(outside / "Pods" / "keep"));
}

TEST(BatchWords, WordsThatCmdReadsOtherwiseNeverReachABatchFile) {
  const fs::path batch = fs::path("sdk") / "bin" / "flutter.bat";
  const std::string refused = "批处理文件经 cmd 运行，参数不能含有 % ! ^ \" & | < > ( )：";
  // The file name's ending decides whether the rules apply, in capitals too: "gradlew.CMD" is a
  // batch file, while plain "flutter" may be given "a(b)" or "%x%". Blanks, backslashes, "=" and
  // empty arguments pass.
  const struct {
    fs::path program;
    std::string word;
    std::vector<std::string> args;
    std::string refusal;
  } cases[] = {
      {batch, "flutter", {"config", "--android-sdk=C:\\sdk", "a b", ""}, ""},
      {fs::path("sdk") / "bin" / "flutter", "flutter", {"a(b)", "%x%", "a&b"}, ""},
      {batch, "flutter", {"%PATH%"}, refused + "%PATH%"},
      {batch, "flutter", {"a!b!"}, refused + "a!b!"},
      {batch, "flutter", {"^x"}, refused + "^x"},
      {batch, "flutter", {"a\"b"}, refused + "a\"b"},
      {batch, "flutter", {"a&b"}, refused + "a&b"},
      {batch, "flutter", {"a|b"}, refused + "a|b"},
      {batch, "flutter", {"a<b"}, refused + "a<b"},
      {batch, "flutter", {"a>b"}, refused + "a>b"},
      {batch, "flutter", {"C:\\Program Files (x86)"}, refused + "C:\\Program Files (x86)"},
      {fs::path("x") / "gradlew.CMD", "gradlew", {"clean)"}, refused + "clean)"},
      {batch, "whoami,x\\flutter", {}, "批处理文件的路径不能含有 , ; =：whoami,x\\flutter"},
      {batch, "a;b/flutter", {}, "批处理文件的路径不能含有 , ; =：a;b/flutter"},
      {batch, "CMD=/c/flutter", {}, "批处理文件的路径不能含有 , ; =：CMD=/c/flutter"},
  };
  for (const auto& c : cases) {
    // No refusal is turned into "", which the table uses for an accepted call. For a bad path the
    // message quotes the word as typed, not the program it led to: "a;b/flutter" rather than
    // sdk/bin/flutter.bat.
    EXPECT_EQ(check_batch_words(c.program, c.word, c.args).value_or(""), c.refusal) << c.word;
  }
}

}  // namespace
}  // namespace ks::ai
