#include "standin_log.h"

#include <openssl/sha.h>

#include <cstdio>

namespace ks::standin {
namespace {

DWORD window_thread = 0;

}  // namespace

void log_call(const Json& entry) {
  static const std::optional<std::string> path = environment_variable(L"KS_WEBVIEW2_STANDIN_LOG");
  if (!path) return;
  // Opened and closed for each entry, so lines already written outlast a process that ends
  // abruptly. Binary mode keeps "\n" from becoming "\r\n".
  FILE* file = _wfopen(wide(*path).c_str(), L"ab");
  if (file == nullptr) return;
  // Invalid UTF-8 is replaced instead of making dump() throw. Line breaks inside strings are
  // escaped, so an entry stays on one line.
  const std::string line = entry.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
  std::fwrite(line.data(), 1, line.size(), file);
  std::fclose(file);
}

void remember_window_thread() { window_thread = GetCurrentThreadId(); }

void on_window_thread(const char* method) {
  if (GetCurrentThreadId() != window_thread) log_call({{"call", "wrong-thread"}, {"method", method}});
}

HRESULT unsupported(const char* method) {
  on_window_thread(method);
  log_call({{"call", "unsupported"}, {"method", method}});
  return E_NOTIMPL;
}

HRESULT refusal(const std::string& method) {
  static const std::optional<std::string> refused = environment_variable(L"KS_WEBVIEW2_STANDIN_REFUSE");
  // An unset variable is an empty optional, which differs from any method name, so nothing is
  // refused.
  if (refused != method) return S_OK;
  log_call({{"call", "refused"}, {"method", method}});
  return E_UNEXPECTED;
}

std::string utf8(std::wstring_view text) {
  // The conversion functions fail on a length of 0, so empty text is answered here. Otherwise the
  // first call measures and the second fills; with an explicit length no terminator is counted.
  if (text.empty()) return {};
  const int size =
      WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string out(size, '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size, nullptr, nullptr);
  return out;
}

std::wstring wide(std::string_view text) {
  if (text.empty()) return {};
  const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(size, L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size);
  return out;
}

std::optional<std::string> environment_variable(const wchar_t* name) {
  const DWORD size = GetEnvironmentVariableW(name, nullptr, 0);
  if (size == 0) return std::nullopt;
  std::wstring value(size, L'\0');
  // The first call counts the terminator, the second does not: "page" gives 5, then 4, and the
  // resize drops the extra character.
  value.resize(GetEnvironmentVariableW(name, value.data(), size));
  return utf8(value);
}

std::string sha256_hex(std::string_view bytes) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest);
  std::string hex;
  for (unsigned char byte : digest) {
    static constexpr char kDigits[] = "0123456789abcdef";
    // High half first, so byte 10 becomes "0a" and the 32 bytes give 64 digits.
    hex += kDigits[byte >> 4];
    hex += kDigits[byte & 15];
  }
  return hex;
}

}  // namespace ks::standin
