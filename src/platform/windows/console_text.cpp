#include "platform/console_text.h"

#include <windows.h>

#include <climits>
#include <cwchar>
#include <vector>

#include "platform/windows/wide.h"

namespace ks::platform {
namespace {

// Nothing when a byte sequence is not valid in the code page.
std::optional<std::wstring> decode_strictly(UINT code_page, std::string_view bytes) {
  if (bytes.empty() || bytes.size() > INT_MAX) return std::nullopt;
  const int length = static_cast<int>(bytes.size());
  const int size = MultiByteToWideChar(code_page, MB_ERR_INVALID_CHARS, bytes.data(), length, nullptr, 0);
  if (size <= 0) return std::nullopt;
  std::wstring wide(static_cast<std::size_t>(size), L'\0');
  if (MultiByteToWideChar(code_page, MB_ERR_INVALID_CHARS, bytes.data(), length, wide.data(), size) != size) {
    return std::nullopt;
  }
  return wide;
}

// The system's code page as the registry names it ("OEMCP", "ACP"). GetOEMCP
// and GetACP cannot tell it: the application manifest makes both answer UTF-8
// in this program, while the tools it runs still write the system's pages.
UINT system_code_page(const wchar_t* name) {
  wchar_t text[16] = {};
  DWORD size = sizeof(text);
  if (RegGetValueW(HKEY_LOCAL_MACHINE, L"SYSTEM\\CurrentControlSet\\Control\\Nls\\CodePage", name, RRF_RT_REG_SZ,
                   nullptr, text, &size) != ERROR_SUCCESS) {
    return 0;
  }
  return static_cast<UINT>(std::wcstoul(text, nullptr, 10));
}

}  // namespace

// First the console's output page when there is a console (a user's chcp),
// then the system's OEM and ANSI pages.
std::vector<unsigned> console_code_pages() {
  std::vector<unsigned> pages;
  for (const UINT page : {GetConsoleOutputCP(), system_code_page(L"OEMCP"), system_code_page(L"ACP")}) {
    if (page != 0 && page != CP_UTF8) pages.push_back(page);
  }
  return pages;
}

std::optional<std::string> decode_console_code_page(std::string_view bytes) {
  for (const unsigned code_page : console_code_pages()) {
    if (auto wide = decode_strictly(code_page, bytes)) return windows::to_utf8(*wide);
  }
  return std::nullopt;
}

}  // namespace ks::platform
