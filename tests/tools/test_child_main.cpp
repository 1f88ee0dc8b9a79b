// ks-test-child MODE [ARGS…]: a small child process for the platform tests,
// built for every system the tests run on.
//   args          each argument on a line of its own, between [ and ]
//   streams       "out" on standard output, "err" on standard error
//   chatty        a build tool's output shapes on both streams: indentation,
//                 CRLF and blank lines, a byte that is not UTF-8, carriage-
//                 return progress updates, a progress bar on standard error
//                 and a last line without a line feed
//   echo-stdin    standard input copied to standard output
//   env NAME      the variable's value, or "<unset>"
//   cwd           the current folder
//   exit N        ends with exit code N
//   sleep S       sleeps S seconds
//   tree          starts "ks-test-child sleep 300" holding the same standard
//                 output, prints the grandchild's id, then sleeps 300 s
//   spawner       leaves work behind as build tools do: two "ks-test-child
//                 sleep 300" holding the output, one a plain child, one that
//                 left for a session of its own (Linux) or a process group of
//                 its own without a console (Windows); prints "in-group ID"
//                 and "own-session ID", then sleeps 300 s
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

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#include <shellapi.h>
#else
#include <unistd.h>
#endif

namespace {

#ifdef _WIN32
std::string utf8(const wchar_t* text) {
  const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  std::string out(size > 0 ? size - 1 : 0, '\0');
  if (size > 1) WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), size, nullptr, nullptr);
  return out;
}

std::vector<std::string> arguments(int, char**) {
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  std::vector<std::string> args;
  for (int i = 0; i < count; ++i) args.push_back(utf8(wide[i]));
  LocalFree(wide);
  return args;
}

std::string variable(const std::string& name) {
  const std::wstring wide(name.begin(), name.end());
  wchar_t buffer[32768];
  const DWORD size = GetEnvironmentVariableW(wide.c_str(), buffer, 32768);
  return size == 0 && GetLastError() == ERROR_ENVVAR_NOT_FOUND ? "<unset>" : utf8(buffer);
}

unsigned long start_grandchild(bool own_session = false) {
  wchar_t self[MAX_PATH];
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring line = L"\"" + std::wstring(self) + L"\" sleep 300";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  SetHandleInformation(startup.hStdOutput, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
  PROCESS_INFORMATION process{};
  const DWORD flags = own_session ? CREATE_NEW_PROCESS_GROUP | DETACHED_PROCESS : 0;
  if (!CreateProcessW(self, line.data(), nullptr, nullptr, TRUE, flags, nullptr, nullptr, &startup, &process)) return 0;
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return process.dwProcessId;
}

bool is_running(unsigned long id) {
  HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, id);
  if (process == nullptr) return false;
  const bool running = WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
  CloseHandle(process);
  return running;
}
#else
std::vector<std::string> arguments(int argc, char** argv) { return {argv, argv + argc}; }

std::string variable(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  return value == nullptr ? "<unset>" : value;
}

unsigned long start_grandchild(bool own_session = false) {
  char self[4096];
  const ssize_t size = ::readlink("/proc/self/exe", self, sizeof self - 1);
  if (size <= 0) return 0;
  self[size] = '\0';
  const pid_t id = ::fork();
  if (id == 0) {
    if (own_session) ::setsid();
    ::execl(self, self, "sleep", "300", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  return id < 0 ? 0 : static_cast<unsigned long>(id);
}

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
#ifdef _WIN32
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
#endif
  const std::vector<std::string> args = arguments(argc, argv);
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
  } else if (mode == "env" && args.size() > 2) {
    std::cout << variable(args[2]) << '\n';
  } else if (mode == "cwd") {
    std::cout << std::filesystem::current_path().string() << '\n';
  } else if (mode == "exit" && args.size() > 2) {
    return std::atoi(args[2].c_str());
  } else if (mode == "sleep" && args.size() > 2) {
    std::this_thread::sleep_for(std::chrono::seconds(std::atoi(args[2].c_str())));
  } else if (mode == "tree") {
    std::cout << start_grandchild() << std::endl;
    std::this_thread::sleep_for(std::chrono::seconds(300));
  } else if (mode == "spawner") {
    std::cout << "in-group " << start_grandchild() << std::endl;
    std::cout << "own-session " << start_grandchild(true) << std::endl;
    std::this_thread::sleep_for(std::chrono::seconds(300));
  } else if (mode == "alive" && args.size() > 2) {
    return is_running(std::stoul(args[2])) ? 0 : 1;
  } else {
    std::cerr << "usage: ks-test-child MODE [ARGS...]\n";
    return 2;
  }
  return 0;
}
