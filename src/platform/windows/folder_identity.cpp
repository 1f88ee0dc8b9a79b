#include "platform/folder_identity.h"

#include <windows.h>

#include "platform/windows/long_path.h"
#include "platform/windows/wide.h"

namespace ks::platform {
namespace {

// The full path without its long-path prefix.
std::wstring plain_full_path(const std::filesystem::path& folder) {
  std::wstring full = windows::long_path_form(folder);
  if (full.starts_with(L"\\\\?\\UNC\\")) return L"\\\\" + full.substr(8);
  if (full.starts_with(L"\\\\?\\")) return full.substr(4);
  return full;
}

// Upper case by the system's simple case mapping, which is how NTFS matches
// names regardless of case.
std::wstring upper_case(const std::wstring& text) {
  if (text.empty()) return text;
  std::wstring upper(text.size(), L'\0');
  const int length = LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, text.c_str(), static_cast<int>(text.size()),
                                   upper.data(), static_cast<int>(upper.size()), nullptr, nullptr, 0);
  if (length <= 0) return text;
  upper.resize(static_cast<std::size_t>(length));
  return upper;
}

}  // namespace

std::string folder_key(const std::filesystem::path& folder) {
  std::wstring full = plain_full_path(folder);
  // "C:\" keeps its separator: without it, it would name the drive's current folder.
  while (full.size() > 3 && full.ends_with(L'\\')) full.pop_back();
  return windows::to_utf8(upper_case(full));
}

}  // namespace ks::platform
