#include "platform/windows/long_path.h"

#include <windows.h>

namespace ks::platform::windows {
namespace {

std::wstring full_path(const std::wstring& path) {
  std::wstring full(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (length == 0) return path;  // left to the call that uses it to refuse
    if (length < full.size()) {
      full.resize(length);
      return full;
    }
    full.resize(length);  // the size needed, with its terminator
  }
}

}  // namespace

std::wstring long_path_form(const std::filesystem::path& path) {
  const std::wstring full = full_path(path.wstring());
  if (full.starts_with(L"\\\\?\\") || full.starts_with(L"\\\\.\\")) return full;
  if (full.starts_with(L"\\\\")) return L"\\\\?\\UNC\\" + full.substr(2);
  return L"\\\\?\\" + full;
}

}  // namespace ks::platform::windows
