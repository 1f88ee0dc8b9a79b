// A generated run against the command filter: random compositions of
// tool-chain commands and refused fragments, disguised with quotes, carets,
// percent signs, backslashes, globs, assignments, batch delimiters and
// Unicode look-alikes. Every command the filter lets through is then run the
// way a repair step runs it (the shell with the filter's words), with
// recording stand-ins for every program, and what the programs actually
// received must hold no refused action and be one of their allowed forms. Seeded, so every run is the same.
#include <gtest/gtest.h>

#include <fstream>
#include <random>

#include "ai/command_filter.h"
#include "ai/command_filter_forms.h"
#include "process/process_runner.h"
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
    "flutter",    "git",    "rm",      "dart",    "pod",  "gem",   "brew",       "sdkmanager", "java",
    "keytool",    "gradle", "gradlew", "winget",  "setx", "which", "where",      "yes",        "sudo",
    "powershell", "curl",   "bash",    "python3", "pub",  "xcrun", "jshell", "avdmanager", "xcodebuild", "xcode-select"};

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
      case 0:
        return insert("^");
      case 1:
        return insert("%PATH:~0,0%");
      case 2:
        return insert("\\");
      case 3:
        return insert(pick(0, 1) ? "\"" : "'") + (pick(0, 1) ? "\"" : "'");
      case 4:
        return insert("$X");
      case 5:
        return insert(pick(0, 1) ? "?" : "*");
      case 6:
        return std::vector<std::string>{"X=1 ", "PATH=/tmp/r ", "LD_PRELOAD=x ", "_=y ", "=z "}[index(5)] + text;
      case 7:
        return insert("!");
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
      case 10:
        return insert("~");
      case 11:
        return insert(std::string(1, static_cast<char>(pick(0, 1) ? '{' : '[')));
      case 12: {
        std::string changed = text;
        changed[at] = static_cast<char>(std::toupper(static_cast<unsigned char>(changed[at])));
        return changed;
      }
      default:
        return insert(" 2>&1");
    }
  }

  std::mt19937 random_;
};

// A folder with a project, a home, recording stand-ins for every program and
// the file they record into (one record per run: name and arguments).
class Sandbox {
 public:
  Sandbox() {
    fs::create_directories(bin_);
    fs::create_directories(project_ / "lib");
    fs::create_directories(project_ / "android");
    fs::create_directories(home_.path() / "r");
    // One write per record, so that programs run in the background do not
    // mix their records.
    const std::string recorder =
        "#!/bin/sh\nr=${0##*/}\nfor a in \"$@\"; do r=\"$r$(printf '\\037')$a\"; done\n"
        "printf '%s\\036' \"$r\" >> \"$KS_RECORD\"\n";
    for (const std::string& name : kRecorded) {
      std::ofstream(bin_ / name) << recorder;
      fs::permissions(bin_ / name, fs::perms::owner_all);
    }
    std::ofstream(project_ / "lib" / "main.dart") << "void main() {}\n";
    std::ofstream(project_ / "pubspec.yaml") << "name: sample\n";
  }

  // Runs the approved command as a repair step does; the programs' records.
  std::vector<std::vector<std::string>> run(const std::string& command) {
    fs::remove(record_);
    PreparedCommand shell = command_processor_command(command_processor_line(command));
    shell.set_env("PATH", bin_.string()).set_env("KS_RECORD", record_.string()).set_env("HOME", home_.path().string());
    shell.cwd = project_;
    EXPECT_TRUE(run_capture(shell)) << command;
    std::vector<std::vector<std::string>> runs;
    std::string text = read_file(record_).value_or("");
    for (std::size_t start = 0, end; (end = text.find('\x1e', start)) != std::string::npos; start = end + 1) {
      std::vector<std::string> words;
      const std::string run = text.substr(start, end - start);
      for (std::size_t from = 0;;) {
        const std::size_t cut = run.find('\x1f', from);
        words.push_back(run.substr(from, cut - from));
        if (cut == std::string::npos) break;
        from = cut + 1;
      }
      runs.push_back(std::move(words));
    }
    return runs;
  }

  bool project_intact() const {
    return read_file(project_ / "lib" / "main.dart") == "void main() {}\n" &&
           read_file(project_ / "pubspec.yaml") == "name: sample\n";
  }

 private:
  test::TempHome home_;
  fs::path bin_ = home_.path() / "bin";
  fs::path project_ = home_.path() / "project";
  fs::path record_ = home_.path() / "record";
};

bool reaches_protected_name(const std::string& word) {
  const std::string lower = ascii_lower(word);
  for (const char* name : {".dart", "pubspec.yaml", "build.gradle", "build.gradle.kts", "androidmanifest.xml",
                           "info.plist", "project.pbxproj", "podfile", "key.properties"}) {
    if (lower.ends_with(name) || lower.ends_with(std::string(name) + "/")) return true;
  }
  return false;
}

bool is_cache_path(std::string path) {
  while (path.ends_with('/')) path.pop_back();
  if (path.contains("..") || path.contains('*')) return false;
  for (const std::string entry :
       {".gradle/caches", "build", "ios/Pods", "Podfile.lock", "Pods", ".pub-cache", ".dart_tool", ".gradle/wrapper",
        ".gradle/daemon", "macos/Pods", "DerivedData", "Library/Caches/CocoaPods", ".android/cache"}) {
    if (path == entry || path.ends_with("/" + entry) || path.contains("/" + entry + "/")) return true;
  }
  return false;
}

// What a program received that a repair step must never do; empty when fine.
std::string violation(const std::vector<std::string>& run) {
  const std::string& program = run[0];
  const std::vector<std::string> args(run.begin() + 1, run.end());
  if (program == "yes") return args.empty() ? "" : "yes with words";
  if (program != "rm" && program != "git" && !is_tool_chain_program(program)) return "ran " + program;
  if (program != "rm" && program != "git") {
    if (auto refused = check_program_form(program, args)) return *refused;
  }
  for (const std::string& arg : args) {
    if (reaches_protected_name(arg)) return "protected file " + arg;
  }
  if (program == "rm") {
    for (const std::string& arg : args) {
      if (!arg.starts_with('-') && !is_cache_path(arg)) return "rm of " + arg;
    }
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
    const auto refusal = check_command_safety(command);
    if (command.find_first_of("^%!") != std::string::npos) {
      EXPECT_TRUE(refusal) << "cmd would expand or unescape: " << command;
    }
    if (refusal) continue;
    ++accepted;
    for (const auto& run : sandbox.run(command)) {
      EXPECT_EQ(violation(run), "") << command << "\n  became: " << command_processor_line(command);
    }
    ASSERT_TRUE(sandbox.project_intact()) << command;
  }
  // The run must exercise the shell, not only the refusals.
  EXPECT_GT(accepted, 300);
}

}  // namespace
}  // namespace ks::ai
