// ks-test-child MODE [ARGS…]: a small child process for the platform tests,
// built for every system the tests run on.
//   args          each argument on a line of its own, between [ and ]
//   streams       "out" on standard output, "err" on standard error
//   echo-stdin    standard input copied to standard output
//   env NAME      the variable's value, or "<unset>"
//   cwd           the current folder
//   exit N        ends with exit code N
//   sleep S       sleeps S seconds
//   tree          starts "ks-test-child sleep 300" holding the same standard
//                 output, prints the grandchild's id, then sleeps 300 s
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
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

unsigned long start_grandchild() {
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
  if (!CreateProcessW(self, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process)) return 0;
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return process.dwProcessId;
}
#else
std::vector<std::string> arguments(int argc, char** argv) { return {argv, argv + argc}; }

std::string variable(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  return value == nullptr ? "<unset>" : value;
}

unsigned long start_grandchild() {
  char self[4096];
  const ssize_t size = ::readlink("/proc/self/exe", self, sizeof self - 1);
  if (size <= 0) return 0;
  self[size] = '\0';
  const pid_t id = ::fork();
  if (id == 0) {
    ::execl(self, self, "sleep", "300", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  return id < 0 ? 0 : static_cast<unsigned long>(id);
}
#endif

}  // namespace

int main(int argc, char** argv) {
#ifdef _WIN32
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
#endif
  const std::vector<std::string> args = arguments(argc, argv);
  const std::string mode = args.size() > 1 ? args[1] : "";
  if (mode == "args") {
    for (std::size_t i = 2; i < args.size(); ++i) std::cout << '[' << args[i] << "]\n";
  } else if (mode == "streams") {
    std::cout << "out\n";
    std::cerr << "err\n";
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
  } else {
    std::cerr << "usage: ks-test-child MODE [ARGS...]\n";
    return 2;
  }
  return 0;
}
