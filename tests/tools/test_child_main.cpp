// ks-test-child MODE [ARGS…]: a small child process for the platform tests,
// built for every system the tests run on.
//   args          each argument on a line of its own, between [ and ]
//   streams       "out" on standard output, "err" on standard error
//   chatty        a build tool's output shapes on both streams: indentation,
//                 CRLF and blank lines, a byte that is not UTF-8, carriage-
//                 return progress updates, a progress bar on standard error
//                 and a last line without a line feed
//   echo-stdin    standard input copied to standard output
//   bytes HEX     the bytes written in hexadecimal (two digits each), then a
//                 line feed, on standard output: text in another encoding
//   env NAME      the variable's value, or "<unset>"
//   cwd           the current folder
//   exit N        ends with exit code N
//   sleep S       sleeps S seconds
//   tree          starts "ks-test-child sleep 300" holding the same standard
//                 output, prints the grandchild's id, then sleeps 300 s
//   spawner       leaves work behind as build tools do: three "ks-test-child
//                 sleep 300" holding the output, one a plain child, one that
//                 left for a session of its own (Linux) or a process group of
//                 its own without a console (Windows), and one started through
//                 a middle process that ended at once; prints "in-group ID",
//                 "own-session ID" and "orphaned ID", then sleeps 300 s
//   middle        starts "ks-test-child sleep 300" holding the output, prints
//                 "orphaned ID" and ends
//   alive ID      exit code 0 while process ID runs, 1 once it has ended
//                 (on Linux also while it waits for its parent to collect it)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "self_spawn.h"

namespace {

using ks::test_tool::start_self;

#ifdef _WIN32
bool is_running(unsigned long id) {
  HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, id);
  if (process == nullptr) return false;
  const bool running = WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
  CloseHandle(process);
  return running;
}
#else
bool is_running(unsigned long id) {
  std::ifstream stat_file("/proc/" + std::to_string(id) + "/stat");
  std::string text;
  if (!std::getline(stat_file, text)) return false;
  const auto name_end = text.rfind(')');
  return name_end == std::string::npos || text.size() <= name_end + 2 ||
         (text[name_end + 2] != 'Z' && text[name_end + 2] != 'X');
}
#endif

}  // namespace

int main(int argc, char** argv) {
  ks::test_tool::binary_streams();
  const std::vector<std::string> args = ks::test_tool::arguments(argc, argv);
  const std::string mode = args.size() > 1 ? args[1] : "";
  if (mode == "args") {
    for (std::size_t i = 2; i < args.size(); ++i) std::cout << '[' << args[i] << "]\n";
  } else if (mode == "streams") {
    std::cout << "out\n";
    std::cerr << "err\n";
  } else if (mode == "chatty") {
    std::cout << "  two leading blanks  \r\n\r\n\n   \nbad \377 byte\n10%\r20%\r\nDownloading 45%\n" << std::flush;
    std::cerr << "### 12%\nwarning: something\n";
    std::cout << "no line feed at the end";
  } else if (mode == "echo-stdin") {
    std::cout << std::cin.rdbuf();
  } else if (mode == "bytes" && args.size() > 2) {
    for (std::size_t at = 0; at + 1 < args[2].size(); at += 2) {
      std::cout << static_cast<char>(std::stoi(args[2].substr(at, 2), nullptr, 16));
    }
    std::cout << '\n';
  } else if (mode == "env" && args.size() > 2) {
    std::cout << ks::test_tool::variable(args[2]).value_or("<unset>") << '\n';
  } else if (mode == "cwd") {
    std::cout << std::filesystem::current_path().string() << '\n';
  } else if (mode == "exit" && args.size() > 2) {
    return std::atoi(args[2].c_str());
  } else if (mode == "sleep" && args.size() > 2) {
    std::this_thread::sleep_for(std::chrono::seconds(std::atoi(args[2].c_str())));
  } else if (mode == "tree") {
    std::cout << start_self({"sleep", "300"}, false) << std::endl;
    std::this_thread::sleep_for(std::chrono::seconds(300));
  } else if (mode == "spawner") {
    std::cout << "in-group " << start_self({"sleep", "300"}, false) << std::endl;
    std::cout << "own-session " << start_self({"sleep", "300"}, true) << std::endl;
    start_self({"middle"}, false, true);
    std::this_thread::sleep_for(std::chrono::seconds(300));
  } else if (mode == "middle") {
    std::cout << "orphaned " << start_self({"sleep", "300"}, false) << std::endl;
  } else if (mode == "alive" && args.size() > 2) {
    return is_running(std::stoul(args[2])) ? 0 : 1;
  } else {
    std::cerr << "usage: ks-test-child MODE [ARGS...]\n";
    return 2;
  }
  return 0;
}
