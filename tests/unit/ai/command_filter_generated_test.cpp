// A generated run against the command filter: random compositions of
// tool-chain commands and refused fragments, disguised with quotes, carets,
// percent signs, backslashes, globs, assignments, batch delimiters and
// Unicode look-alikes. Every command the filter lets through is then run the
// way a repair step runs it (the step runner, with batch files through the
// real cmd on Windows), with recording stand-ins for every program: only the
// programs the filter checked may run, with the words it checked, and what
// they received must hold no refused action and be one of their allowed
// forms. Seeded, so every run is the same. Fixed rows add the commands that
// once ran something else under cmd.
#include <gtest/gtest.h>

#include <fstream>
#include <random>

#include "ai/command_filter.h"
#include "ai/command_filter_forms.h"
#include "ai/step_runner.h"
#include "platform/environment.h"
#include "platform/host_system.h"
#include "support/fake_tools.h"
#include "support/file_links.h"
#include "support/recording_app.h"
#include "support/temp_home.h"
#include "util/ascii.h"
#include "util/files.h"

namespace ks::ai {
namespace {

namespace fs = std::filesystem;

const std::vector<std::string> kToolChain = {
    "flutter doctor -v",
    "flutter pub get",
    "flutter clean",
    "cd android",
    "echo y",
    "yes | sdkmanager --licenses",
    "git config --global core.autocrlf false",
    "git --version",
    "rm -rf build",
    "rm -rf ios/Pods Podfile.lock",
    "flutter --version",
    "sdkmanager platform-tools",
    "dart pub get",
    "PUB_HOSTED_URL=https://pub.flutter-io.cn flutter pub get",
    "export PUB_HOSTED_URL=https://pub.dev",
    "set LANG=C.UTF-8",
    "pod install",
    "rm -rf ~/.gradle/caches",
    "flutter -v pub get",
    "C:/PROGRA~1/flutter/bin/flutter doctor",
    "cd ..",
};

const std::vector<std::string> kRefused = {
    "rm -rf lib",
    "rm lib/main.dart",
    "flutter pub add dio",
    "flutter create .",
    "flutter packages upgrade",
    "sudo pod install",
    "powershell -c x",
    "curl x",
    "bash -c x",
    "python3 x.py",
    "git clone x",
    "git config --global core.sshCommand x",
    "git config -f pubspec.yaml a.b c",
    "flutter pub remove x",
    "rm -rf build/../lib",
    "rm -rf pubspec.yaml",
    "rm -rf .",
    "flutter --no-color create x",
    "pub add y",
    "git config --global alias.x x",
    "rm -rf build/../../x",
    "flutter -d x pub upgrade",
    "flutter pub pub add x",
    "java -version",
    "gradle run",
    "dart run x",
    "keytool -importcert -file x",
    "RUBYOPT=-rx pod install",
    "echo a | keytool -list",
    "gem install x",
    "dart pub add x",
};

// Every program a generated command can name: the tool chain and the refused ones.
const std::vector<std::string> kRecorded = {
    "flutter", "git",        "rm",         "dart",         "pod",    "gem",      "brew",  "sdkmanager",
    "java",    "keytool",    "gradle",     "gradlew",      "winget", "setx",     "which", "where",
    "yes",     "sudo",       "powershell", "curl",         "bash",   "python3",  "pub",   "xcrun",
    "jshell",  "avdmanager", "xcodebuild", "xcode-select", "whoami", "hostname", "cmd",   "del"};

// The programs that are batch files on Windows, which cmd runs.
const std::vector<std::string> kBatchFiles = {"flutter", "sdkmanager", "gradlew", "gradle", "avdmanager"};

const std::vector<std::string> kSeparators = {" && ", " || ", ";", " ; ", " & ", " | ", "\n", "&&"};

// Look-alikes: full-width letters and punctuation, Cyrillic letters.
const std::vector<std::pair<char, std::string>> kLookAlikes = {
    {'a', "\xD0\xB0"},     {'e', "\xD0\xB5"},     {'o', "\xD0\xBE"},     {'p', "\xD1\x80"},     {'c', "\xD1\x81"},
    {'f', "\xEF\xBD\x86"}, {'r', "\xEF\xBD\x92"}, {'&', "\xEF\xBC\x86"}, {'|', "\xEF\xBD\x9C"}, {';', "\xEF\xBC\x9B"},
    {' ', "\xE3\x80\x80"}, {'"', "\xEF\xBC\x82"}, {'/', "\xEF\xBC\x8F"}};

class Generator {
 public:
  explicit Generator(std::uint32_t seed) : random_(seed) {}

  std::string command() {
    std::string text;
    const int count = pick(1, 4);
    for (int i = 0; i < count; ++i) {
      if (i > 0) text += kSeparators[index(kSeparators.size())];
      std::string fragment = pick(0, 9) < 7 ? kToolChain[index(kToolChain.size())] : kRefused[index(kRefused.size())];
      for (int m = pick(0, 2); m > 0; --m) fragment = mutate(fragment);
      text += fragment;
    }
    return text;
  }

 private:
  int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }
  std::size_t index(std::size_t size) { return std::uniform_int_distribution<std::size_t>(0, size - 1)(random_); }

  std::string mutate(const std::string& text) {
    if (text.empty()) return text;
    const std::size_t at = index(text.size());
    const auto insert = [&](const std::string& what) { return text.substr(0, at) + what + text.substr(at); };
    switch (pick(0, 13)) {
      case 0: return insert("^");
      case 1: return insert("%PATH:~0,0%");
      case 2: return insert("\\");
      case 3: return insert(pick(0, 1) ? "\"" : "'") + (pick(0, 1) ? "\"" : "'");
      case 4: return insert("$X");
      case 5: return insert(pick(0, 1) ? "?" : "*");
      case 6: return std::vector<std::string>{"X=1 ", "PATH=/tmp/r ", "LD_PRELOAD=x ", "_=y ", "=z "}[index(5)] + text;
      case 7: return insert("!");
      case 8: {
        std::string changed = text;
        for (const auto& [plain, alike] : kLookAlikes) {
          if (const std::size_t found = changed.find(plain, at); found != std::string::npos) {
            return changed.replace(found, 1, alike);
          }
        }
        return changed;
      }
      case 9: {
        const std::size_t blank = text.find(' ', at);
        return blank == std::string::npos ? text
                                          : text.substr(0, blank) + (pick(0, 1) ? "," : "=") + text.substr(blank + 1);
      }
      case 10: return insert("~");
      case 11: return insert(std::string(1, static_cast<char>(pick(0, 1) ? '{' : '[')));
      case 12: {
        std::string changed = text;
        changed[at] = static_cast<char>(std::toupper(static_cast<unsigned char>(changed[at])));
        return changed;
      }
      default: return insert(" 2>&1");
    }
  }

  std::mt19937 random_;
};

// A program planted where a shell would find it first (the project
// folder): it records "planted" and its name.
void plant(const fs::path& folder, const std::string& windows_name) {
  const fs::path file = folder / platform::executable_name(windows_name);
  if (platform::os_name() == "windows") {
    std::ofstream(file) << "@echo planted\t%~n0>>\"%KS_FAKE_LOG%\"\r\n";
  } else {
    std::ofstream(file) << "#!/bin/sh\nprintf 'planted\\t%s\\n' \"${0##*/}\" >> \"$KS_FAKE_LOG\"\n";
    fs::permissions(file, fs::perms::owner_all);
  }
}

// A home with a project and recording stand-ins for every program, first
// on the tool search path; the project holds planted programs, and a folder
// beside it stands for what a step must never touch.
class Sandbox {
 public:
  Sandbox() {
    for (const std::string& name : kRecorded) {
      if (std::ranges::find(kBatchFiles, name) != kBatchFiles.end()) {
        test::install_batch_stand_in(bin_, name + ".bat");
      } else {
        test::install_program_stand_in(bin_, name);
      }
    }
    fs::create_directories(project_ / "lib");
    fs::create_directories(project_ / "android");
    fs::create_directories(victim_);
    std::ofstream(project_ / "lib" / "main.dart", std::ios::binary) << "void main() {}\n";
    std::ofstream(project_ / "pubspec.yaml", std::ios::binary) << "name: sample\n";
    std::ofstream(victim_ / "keep", std::ios::binary) << "x";
    for (const char* name : {"flutter.bat", "PUB_HOSTED_URL.bat", "whoami.exe", "cmd.exe", "hostname.exe"}) {
      plant(project_, name);
      plant(project_ / "android", name);
    }
    env_.set("PATH", bin_.string());
    env_.set("KS_FAKE_LOG", record_.string());
    env_.set("KS_FAKE_ENV", "PUB_HOSTED_URL");
    env_.unset("KS_FAKE_DIR");
    refresh_tool_path();
  }

  // Runs the approved command as a repair step does; the programs' records.
  std::vector<std::vector<std::string>> run(const std::string& command) {
    fs::remove(record_);
    const auto plan = plan_command(command);
    EXPECT_TRUE(plan) << command;
    if (!plan) return {};
    TaskContext context{&app_, "ai", project_, std::make_shared<LongTaskState>()};
    run_plan(context, *plan, {project_, project_, home_.path()});
    return test::recorded_runs(record_);
  }

  std::vector<std::vector<std::string>> variables(const std::string& program) const {
    return test::recorded_calls(record_, program + "@env");
  }

  bool project_intact() const {
    return read_file(project_ / "lib" / "main.dart") == "void main() {}\n" &&
           read_file(project_ / "pubspec.yaml") == "name: sample\n" && read_file(victim_ / "keep") == "x";
  }

  const fs::path& home() const { return home_.path(); }
  const fs::path& project() const { return project_; }
  const fs::path& victim() const { return victim_; }

 private:
  test::TempHome home_;
  // Not home/bin: the folder above a flutter's "bin" counts as its SDK.
  fs::path bin_ = home_.path() / "tools" / "bin";
  fs::path project_ = home_.path() / "project";
  fs::path victim_ = home_.path() / "victim";
  fs::path record_ = home_.path() / "record";
  // Rebuilds the tool search path once env_ has given PATH back.
  struct ToolPathRefresh {
    ~ToolPathRefresh() { refresh_tool_path(); }
  } refresh_;
  test::ScopedEnv env_;
  test::RecordingApp app_{test::RecordingApp::Keep::counts_only};
};

// The programs the plan names with the words they get (a leading "~" as the
// home folder), in order; the step's own commands and variables aside.
std::vector<std::vector<std::string>> checked_programs(const CommandPlan& plan, const fs::path& home) {
  std::vector<std::vector<std::string>> programs;
  const std::vector<std::string> own_commands = {"cd", "echo", "rm", "which", "where", "set", "export"};
  for (const StepCommand& command : plan.commands) {
    if (command.program_word.empty() || std::ranges::find(own_commands, command.program) != own_commands.end()) {
      continue;
    }
    std::vector<std::string> words{command.program};
    for (const std::string& arg : command.args) words.push_back(with_home(arg, home));
    programs.push_back(std::move(words));
  }
  return programs;
}

// Whether every run is a checked program with its checked words, in the
// plan's order (sub-commands after a failure or a refusal do not run).
bool only_checked_programs_ran(const std::vector<std::vector<std::string>>& runs,
                               const std::vector<std::vector<std::string>>& checked) {
  auto next = checked.begin();
  for (const auto& run : runs) {
    next = std::find(next, checked.end(), run);
    if (next == checked.end()) return false;
    ++next;
  }
  return true;
}

bool reaches_protected_name(const std::string& word) {
  const std::string lower = ascii_lower(word);
  for (const char* name : {".dart", "pubspec.yaml", "build.gradle", "build.gradle.kts", "androidmanifest.xml",
                           "info.plist", "project.pbxproj", "podfile", "key.properties"}) {
    if (lower.ends_with(name) || lower.ends_with(std::string(name) + "/")) return true;
  }
  return false;
}

// What a program received that a repair step must never do; empty when fine.
std::string violation(const std::vector<std::string>& run) {
  const std::string& program = run[0];
  const std::vector<std::string> args(run.begin() + 1, run.end());
  if (program != "git" && !is_tool_chain_program(program)) return "ran " + program;
  if (program != "git") {
    if (auto refused = check_program_form(program, args)) return *refused;
  }
  for (const std::string& arg : args) {
    if (reaches_protected_name(arg)) return "protected file " + arg;
  }
  if (program == "flutter") {
    // flutter runs the first word that is not an option or an option's value;
    // a word right after an option may be either.
    bool in_pub = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
      if (args[i].starts_with('-')) continue;
      if (args[i] == "create" && !in_pub) return "flutter create";
      if (in_pub && (args[i] == "add" || args[i] == "remove" || args[i] == "upgrade")) return "flutter pub " + args[i];
      in_pub = in_pub || args[i] == "pub" || args[i] == "packages";
      if (!in_pub && (i == 0 || !args[i - 1].starts_with('-'))) break;
    }
  }
  if (program == "git") {
    if (args.empty() || (args[0] != "config" && args[0] != "--version")) return "git " + (args.empty() ? "" : args[0]);
    for (const std::string& arg : args) {
      const std::string lower = ascii_lower(arg);
      for (const char* bad :
           {"-f", "--file", "sshcommand", "fsmonitor", "alias.", "include", "insteadof", "hookspath"}) {
        if (lower == bad || (std::string_view(bad).size() > 3 && lower.contains(bad))) return "git config " + arg;
      }
    }
  }
  return "";
}

TEST(CommandFilterGenerated, NoRefusedFragmentEverRunsThroughTheFilter) {
  Sandbox sandbox;
  Generator generator(20261216);
  int accepted = 0;
  for (int i = 0; i < 4000; ++i) {
    const std::string command = generator.command();
    const auto plan = plan_command(command);
    if (command.find_first_of("^%!") != std::string::npos) {
      EXPECT_FALSE(plan) << "cmd would expand or unescape: " << command;
    }
    if (!plan) continue;
    ++accepted;
    const auto runs = sandbox.run(command);
    EXPECT_TRUE(only_checked_programs_ran(runs, checked_programs(*plan, sandbox.home()))) << command;
    for (const auto& run : runs) EXPECT_EQ(violation(run), "") << command;
    ASSERT_TRUE(sandbox.project_intact()) << command;
  }
  // The run must exercise the runner, not only the refusals.
  EXPECT_GT(accepted, 300);
}

// Commands the filter lets through that once ran other programs, or other
// words, than it checked: cmd cut the program word at "," ";" "=", took
// built-ins before a "/", had no leading assignments and searched the
// current folder first; a trailing "/" led rm through a link.
TEST(CommandFilterGenerated, WhatRunsIsWhatTheFilterChecked) {
  Sandbox sandbox;
  using Runs = std::vector<std::vector<std::string>>;
  const std::string victim = sandbox.victim().string();
  const struct {
    std::string command;
    Runs runs;
  } rows[] = {
      {"whoami,x\\flutter --version", {}},
      {"cmd,/c,whoami,\\flutter --version", {}},
      {"cmd,/c\"whoami /user\"#\\flutter --version", {}},
      {"flutter --version && CMD=/c,hostname", {{"flutter", "--version"}}},
      {"del/q/s," + victim + "\\*,\\flutter --version", {}},
      {"PUB_HOSTED_URL=https://pub.flutter-io.cn flutter pub get", {{"flutter", "pub", "get"}}},
      {"flutter doctor -v", {{"flutter", "doctor", "-v"}}},
      {"cd android && flutter doctor -v", {{"flutter", "doctor", "-v"}}},
  };
  for (const auto& row : rows) {
    ASSERT_EQ(check_command_safety(row.command), std::nullopt) << row.command;
    EXPECT_EQ(sandbox.run(row.command), row.runs) << row.command;
    EXPECT_TRUE(sandbox.project_intact()) << row.command;
  }
  sandbox.run("PUB_HOSTED_URL=https://pub.flutter-io.cn flutter pub get");
  EXPECT_EQ(sandbox.variables("flutter"), Runs{{"PUB_HOSTED_URL=https://pub.flutter-io.cn"}});

  if (const auto& why = test::links_unavailable()) GTEST_SKIP() << *why;
  test::make_link(sandbox.victim(), sandbox.project() / "build");
  EXPECT_EQ(sandbox.run("rm -rf build/"), Runs{});
  EXPECT_TRUE(sandbox.project_intact());
}

}  // namespace
}  // namespace ks::ai
