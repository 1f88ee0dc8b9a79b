// ks-test-flutter: stands in for the Flutter command in build tests, built
// for every system the tests run on: installed as "flutter" (a link) on
// Linux, called by a one-line "flutter.bat" on Windows. Writes the outputs a
// real `flutter build` leaves for apk (also split per ABI and with a
// flavour), appbundle and windows, prints a long log with progress lines
// ("###  50%"), and obeys the file .fake-flutter in the project folder (its
// working folder), one key=value a line:
//   fail=SUB     `flutter build SUB` (apk, appbundle, windows) or `pub` exits 1
//   none=SUB     `flutter build SUB` succeeds without writing outputs
//   slow=SUB     `flutter build SUB` (or clean, pub) starts a grandchild in
//                its process group and one in a session of its own (Linux) or
//                a process group of its own without a console (Windows),
//                writes their ids to .fake-flutter.pids and waits for them
//   daemon=SUB   `flutter build SUB` (or clean, pub) first leaves a daemon in a
//                session of its own, no longer its child, that keeps the
//                output open for 300 s; its id goes to .fake-flutter.daemon
//   lines=N      log lines per build (default 120)
//   megabytes=N  each apk and aab output is padded to N MiB, as a real one is
//   seconds=N    each build takes about N seconds, spread over its log
// Each call is appended to $KS_FAKE_LOG (name and arguments, tab-separated)
// when that is set. A build given --dart-define-from-file=FILE writes
// .fake-flutter.defines: FILE's path, its permission bits in octal and its
// contents, one a line (the contents to the end).
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "self_spawn.h"

namespace fs = std::filesystem;

namespace {

using ks::test_tool::start_self;

// The modes of the fake's own helper processes.
constexpr const char* kSleepMode = "--fake-sleep";    // sleeps 300 s
constexpr const char* kDaemonMode = "--fake-daemon";  // leaves the daemon, then exits

void sleep_seconds(int seconds) { std::this_thread::sleep_for(std::chrono::seconds(seconds)); }

void write_text(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path().empty() ? fs::path(".") : path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// The first value of `key` in .fake-flutter, "" when absent.
std::string setting(const std::string& key) {
  std::ifstream in(".fake-flutter");
  for (std::string line; std::getline(in, line);) {
    if (line.ends_with('\r')) line.pop_back();
    if (line.starts_with(key + "=")) return line.substr(key.size() + 1);
  }
  return "";
}

bool has(const std::string& key, const std::string& sub) {
  std::stringstream list(setting(key));
  for (std::string item; std::getline(list, item, ',');) {
    if (item == sub) return true;
  }
  return false;
}

void log_call(const std::vector<std::string>& args) {
  const std::string log = ks::test_tool::variable("KS_FAKE_LOG").value_or("");
  if (log.empty()) return;
  std::ofstream out(fs::path(reinterpret_cast<const char8_t*>(log.c_str())), std::ios::app | std::ios::binary);
  out << "flutter";
  for (const auto& arg : args) out << '\t' << arg;
  out << '\n';
}

void leave_daemon_and_wait() {
  fs::remove(".fake-flutter.daemon");
  start_self({kDaemonMode}, false, true);  // the daemon's parent ends at once
  while (!fs::exists(".fake-flutter.daemon") || fs::file_size(".fake-flutter.daemon") == 0) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  std::cout << "Starting a Gradle Daemon (subsequent builds will be faster)" << std::endl;
}

void slow_tree() {
  const unsigned long in_group = start_self({kSleepMode}, false);
  const unsigned long own_session = start_self({kSleepMode}, true);
  write_text(".fake-flutter.pids", std::to_string(in_group) + " " + std::to_string(own_session) + "\n");
  for (int i = 0; i < 600; ++i) {
    std::cout << "###  " << i % 100 << ".0%" << std::endl;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  sleep_seconds(300);
}

// The output's text, padded to the size .fake-flutter asks for.
std::string sized(std::string text) {
  const long megabytes = std::atol(setting("megabytes").c_str());
  if (megabytes > 0) text.resize(static_cast<std::size_t>(megabytes) << 20, '\0');
  return text;
}

void print_log(int lines) {
  const long seconds = std::atol(setting("seconds").c_str());
  const auto pause = std::chrono::milliseconds(seconds > 0 && lines > 0 ? seconds * 1000 / lines : 0);
  for (int i = 1; i <= lines; ++i) {
    if (pause.count() > 0) std::this_thread::sleep_for(pause);
    if (i % 10 == 0) {
      std::cout << "###  " << i * 100 / lines << "%\n";
    } else {
      std::cout << "[  +" << i << " ms] compiling lib/main.dart step " << i << '\n';
    }
  }
  std::cout << std::flush;
  std::cerr << "warning: some deprecation note" << std::endl;
}

void write_apk(const std::string& flavor, bool split) {
  const std::string out = "build/app/outputs/flutter-apk";
  const std::string prefix = "app-" + (flavor.empty() ? "" : flavor + "-");
  if (split) {
    for (const char* abi : {"armeabi-v7a", "arm64-v8a", "x86_64"}) {
      write_text(out + "/" + prefix + abi + "-release.apk", sized(std::string("APK ") + abi + " " + flavor + "\n"));
    }
  } else {
    write_text(out + "/" + prefix + "release.apk", sized("APK universal " + flavor + "\n"));
    write_text(out + "/" + prefix + "release.apk.sha1", "sha1\n");
  }
  std::cout << "✓ Built " << out << "/" << prefix << "release.apk (18.4MB)" << std::endl;
}

void write_appbundle(const std::string& flavor) {
  const std::string out =
      flavor.empty() ? "build/app/outputs/bundle/release" : "build/app/outputs/bundle/" + flavor + "Release";
  write_text(out + "/app-" + (flavor.empty() ? "" : flavor + "-") + "release.aab", sized("AAB " + flavor + "\n"));
  std::cout << "✓ Built " << out << "/app-release.aab (21.0MB)" << std::endl;
}

void write_windows() {
  const std::string out = "build/windows/x64/runner/Release";
  std::string noise(200000, '\0');
  std::mt19937 random(std::random_device{}());
  for (char& byte : noise) byte = static_cast<char>(random());
  write_text(out + "/app.exe", "MZ fake exe\n");
  write_text(out + "/flutter_windows.dll", "MZ fake dll\n");
  write_text(out + "/data/app.so", noise);
  write_text(out + "/data/icudtl.dat", "icu\n");
  write_text(out + "/data/flutter_assets/AssetManifest.json", "{}");
  write_text(out + "/data/flutter_assets/fonts/MaterialIcons-Regular.otf", "font");
  fs::create_directories(out + "/data/flutter_assets/shaders");
  std::cout << "✓ Built " << out << "/app.exe" << std::endl;
}

// Records the file of --dart-define-from-file as it is while the build runs.
void record_defines_file(const std::vector<std::string>& args) {
  constexpr std::string_view kOption = "--dart-define-from-file=";
  for (const auto& arg : args) {
    if (!arg.starts_with(kOption)) continue;
    const fs::path file(reinterpret_cast<const char8_t*>(arg.c_str() + kOption.size()));
    std::error_code error;
    const auto bits = static_cast<unsigned>(fs::status(file, error).permissions() & fs::perms::mask);
    std::ifstream in(file, std::ios::binary);
    std::stringstream contents;
    contents << in.rdbuf();
    std::ostringstream record;
    record << arg.substr(kOption.size()) << '\n' << std::oct << bits << '\n' << contents.str();
    write_text(".fake-flutter.defines", record.str());
  }
}

int build(const std::vector<std::string>& args, const std::string& sub) {
  record_defines_file(args);
  const std::string lines = setting("lines");
  print_log(lines.empty() ? 120 : std::atoi(lines.c_str()));
  if (has("fail", sub)) {
    std::cerr << "FAILURE: Build failed with an exception." << std::endl;
    return 1;
  }
  if (has("none", sub)) return 0;
  std::string flavor;
  bool split = false;
  for (const auto& arg : args) {
    if (arg.starts_with("--flavor=")) flavor = arg.substr(9);
    if (arg == "--split-per-abi") split = true;
  }
  if (sub == "apk") write_apk(flavor, split);
  if (sub == "appbundle") write_appbundle(flavor);
  if (sub == "windows") write_windows();
  return 0;
}

int flutter(const std::vector<std::string>& args) {
  log_call(args);
  const std::string command = args.empty() ? "" : args[0];
  if (command == "--version") {
    std::cout << "Flutter 3.24.0 • channel stable" << std::endl;
    return 0;
  }
  const std::string sub = command == "build" && args.size() > 1 ? args[1] : command;
  if (has("daemon", sub)) leave_daemon_and_wait();
  if (has("slow", sub)) slow_tree();
  if (command == "clean") {
    std::cout << "Deleting build..." << std::endl;
    fs::remove_all("build");
    fs::remove_all(".dart_tool");
    std::cout << "Deleting .dart_tool..." << std::endl;
    return 0;
  }
  if (command == "pub") {
    std::cout << "Resolving dependencies..." << std::endl;
    if (has("fail", "pub")) {
      std::cerr << "Because app depends on missing_pkg any which doesn't exist, version solving failed." << std::endl;
      return 1;
    }
    std::cout << "Got dependencies!" << std::endl;
    return 0;
  }
  if (command != "build") {
    std::cerr << "Could not find a command named \"" << command << "\"." << std::endl;
    return 64;
  }
  return build(args, sub);
}

}  // namespace

int main(int argc, char** argv) {
  ks::test_tool::binary_streams();
  std::vector<std::string> args = ks::test_tool::arguments(argc, argv);
  args.erase(args.begin());
  if (!args.empty() && args[0] == kSleepMode) {
    sleep_seconds(300);
    return 0;
  }
  if (!args.empty() && args[0] == kDaemonMode) {
    write_text(".fake-flutter.daemon", std::to_string(start_self({kSleepMode}, true)) + "\n");
    return 0;
  }
  return flutter(args);
}
