/*
 * Turns an error code into display text and into a portable kind. Both functions go by the code's
 * category first, since the same number means different things in each: only system-category
 * values are looked up as Windows errors. Codes of other categories supply their own message, and
 * of those only generic ones are sorted into kinds.
 */
#include "platform/system_error.h"

#include <windows.h>

#include <cerrno>

#include "platform/windows/wide.h"

namespace ks::platform {

std::string system_error_text(const std::error_code& error) {
  if (error.category() != std::system_category()) return error.message();
  wchar_t* buffer = nullptr;
  // Windows allocates the buffer, so LocalFree must follow once the text is copied. Inserts are
  // ignored because no arguments are passed for a message's %1.
  const DWORD length =
      FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                     nullptr, static_cast<DWORD>(error.value()), 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  if (length == 0 || buffer == nullptr) return "Unknown error " + std::to_string(error.value());
  std::wstring text(buffer, length);
  LocalFree(buffer);
  while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' ')) text.pop_back();
  return windows::to_utf8(text);
}

SystemErrorKind system_error_kind(const std::error_code& error) {
  // errno and Windows numbers overlap: 13 is EACCES here and gives permission_denied, while a
  // system-category 13 is ERROR_INVALID_DATA and ends as other.
  if (error.category() == std::generic_category()) {
    switch (error.value()) {
      case EROFS: return SystemErrorKind::read_only;
      case EACCES:
      case EPERM: return SystemErrorKind::permission_denied;
      case ENOSPC: return SystemErrorKind::no_space;
      case ENOENT: return SystemErrorKind::not_found;
      case ENAMETOOLONG: return SystemErrorKind::name_too_long;
      default: return SystemErrorKind::other;
    }
  }
  if (error.category() != std::system_category()) return SystemErrorKind::other;
  switch (static_cast<DWORD>(error.value())) {
    case ERROR_WRITE_PROTECT: return SystemErrorKind::read_only;
    case ERROR_ACCESS_DENIED: return SystemErrorKind::permission_denied;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return SystemErrorKind::no_space;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND: return SystemErrorKind::not_found;
    case ERROR_FILENAME_EXCED_RANGE: return SystemErrorKind::name_too_long;
    default: return SystemErrorKind::other;
  }
}

}  // namespace ks::platform
