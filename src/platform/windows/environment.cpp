/*
 * Reads, changes and lists this process's environment through the wide system calls, converting
 * between UTF-8 and UTF-16 on the way in and out. Nothing is cached, so each call sees the current
 * state.
 */
#include <windows.h>

#include "platform/environment_backend.h"
#include "platform/windows/wide.h"

namespace ks::platform::backend {

std::optional<std::string> get_variable(std::string_view name) {
  const std::wstring key = windows::to_wide(name);
  std::wstring value(256, L'\0');
  while (true) {
    // An empty value also gives size 0, and only the last error tells it from a missing variable.
    // Clearing it first keeps an older ERROR_ENVVAR_NOT_FOUND from being mistaken for this call's.
    SetLastError(ERROR_SUCCESS);
    const DWORD size = GetEnvironmentVariableW(key.c_str(), value.data(), static_cast<DWORD>(value.size()));
    if (size == 0) {
      if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
      return std::string();
    }
    // On success the size leaves out the terminator; when the buffer is too small it includes it.
    // A value of 256 characters first gives 257, and the second round then gives 256, which is
    // less than 257.
    if (size < value.size()) {
      value.resize(size);
      return windows::to_utf8(value);
    }
    value.resize(size);
  }
}

void set_variable(std::string_view name, std::string_view value) {
  const std::wstring key = windows::to_wide(name);
  const std::wstring text = windows::to_wide(value);
  SetEnvironmentVariableW(key.c_str(), text.c_str());
}

void unset_variable(std::string_view name) {
  const std::wstring key = windows::to_wide(name);
  // A null value deletes the variable, whereas an empty string would not be null.
  SetEnvironmentVariableW(key.c_str(), nullptr);
}

std::vector<std::pair<std::string, std::string>> all_variables() {
  std::vector<std::pair<std::string, std::string>> variables;
  wchar_t* block = GetEnvironmentStringsW();
  if (block == nullptr) return variables;
  // Entries follow one another, each ended by NUL, and an empty entry ends the block.
  for (const wchar_t* entry = block; *entry != L'\0'; entry += std::wstring_view(entry).size() + 1) {
    const std::wstring_view text(entry);
    // Names of the drives' current folders ("=C:=C:\work") start with "=".
    const auto equals = text.find(L'=', 1);
    if (equals == std::wstring_view::npos) continue;
    // For "=C:=C:\work" the search from index 1 finds the "=" at 3, giving the name "=C:" and the
    // value "C:\work".
    variables.emplace_back(windows::to_utf8(text.substr(0, equals)), windows::to_utf8(text.substr(equals + 1)));
  }
  FreeEnvironmentStringsW(block);
  return variables;
}

}  // namespace ks::platform::backend
