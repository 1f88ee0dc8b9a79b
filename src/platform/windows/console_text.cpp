#include "platform/console_text.h"

#include <windows.h>

#include <climits>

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

}  // namespace

std::optional<std::string> decode_console_code_page(std::string_view bytes) {
  for (const UINT code_page : {GetOEMCP(), GetACP()}) {
    if (code_page == CP_UTF8) continue;  // the caller has found the bytes not to be UTF-8
    if (auto wide = decode_strictly(code_page, bytes)) return windows::to_utf8(*wide);
  }
  return std::nullopt;
}

}  // namespace ks::platform
