#pragma once
// What the test programs (ks-test-child, ks-test-flutter, ks-test-recorder) share on both
// systems: their arguments and variables as UTF-8, binary standard streams, and starting
// another copy of themselves that holds the same output, as build tools leave
// work behind.
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#include <shellapi.h>
#else
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace ks::test_tool {

#ifdef _WIN32
inline std::string utf8(const wchar_t* text) {
  const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  std::string out(size > 0 ? size - 1 : 0, '\0');
  if (size > 1) WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), size, nullptr, nullptr);
  return out;
}

// The program's arguments, its own name first.
inline std::vector<std::string> arguments(int, char**) {
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  std::vector<std::string> args;
  for (int i = 0; i < count; ++i) args.push_back(utf8(wide[i]));
  LocalFree(wide);
  return args;
}

inline std::optional<std::string> variable(const std::string& name) {
  const std::wstring wide(name.begin(), name.end());
  wchar_t buffer[32768];
  const DWORD size = GetEnvironmentVariableW(wide.c_str(), buffer, 32768);
  if (size == 0 && GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
  return utf8(buffer);
}

inline void binary_streams() {
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
}

// Runs this program with `args` (plain words), holding the same output.
// `detached`: in a process group of its own without a console; `wait`: until
// it has ended. Gives its id, 0 when it could not start.
inline unsigned long start_self(const std::vector<std::string>& args, bool detached, bool wait = false) {
  wchar_t self[MAX_PATH];
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring line = L"\"" + std::wstring(self) + L"\"";
  for (const std::string& arg : args) line += L" " + std::wstring(arg.begin(), arg.end());
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  SetHandleInformation(startup.hStdOutput, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
  SetHandleInformation(startup.hStdError, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
  PROCESS_INFORMATION process{};
  const DWORD flags = detached ? CREATE_NEW_PROCESS_GROUP | DETACHED_PROCESS : 0;
  if (!CreateProcessW(self, line.data(), nullptr, nullptr, TRUE, flags, nullptr, nullptr, &startup, &process)) return 0;
  if (wait) WaitForSingleObject(process.hProcess, INFINITE);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return process.dwProcessId;
}
#else
inline std::vector<std::string> arguments(int argc, char** argv) { return {argv, argv + argc}; }

inline std::optional<std::string> variable(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  if (value == nullptr) return std::nullopt;
  return value;
}

inline void binary_streams() {}

// `detached`: in a session of its own.
inline unsigned long start_self(const std::vector<std::string>& args, bool detached, bool wait = false) {
  char self[4096];
  const ssize_t size = ::readlink("/proc/self/exe", self, sizeof self - 1);
  if (size <= 0) return 0;
  self[size] = '\0';
  std::vector<char*> argv{self};
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  const pid_t id = ::fork();
  if (id == 0) {
    if (detached) ::setsid();
    ::execv(self, argv.data());
    ::_exit(127);
  }
  int status = 0;
  if (wait && id > 0) ::waitpid(id, &status, 0);
  return id < 0 ? 0 : static_cast<unsigned long>(id);
}
#endif

}  // namespace ks::test_tool
