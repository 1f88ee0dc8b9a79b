/*
 * Reads and writes the current user's persistent environment variables in the registry, not the
 * environment of this process. Names and values cross between UTF-8 and UTF-16 in the public
 * functions. Setting first reads the old value, because its registry type helps choose the new
 * one, then writes, and broadcasts the change only after the write succeeded.
 */
#include "platform/user_environment.h"

#include <windows.h>

#include "platform/windows/wide.h"

namespace ks::platform {
namespace {

constexpr const wchar_t* kEnvironmentKey = L"Environment";

// Registry calls return their error code instead of setting GetLastError, so last_error would not
// report it.
std::error_code registry_error(LSTATUS status) { return {static_cast<int>(status), std::system_category()}; }

struct StoredValue {
  std::wstring text;
  DWORD type = REG_SZ;
};

std::expected<std::optional<StoredValue>, std::error_code> read_value(const std::wstring& name) {
  DWORD type = 0;
  DWORD size = 0;
  // The first call only asks for the size in bytes. RRF_NOEXPAND keeps references such as
  // %JAVA_HOME% as written; a missing value is an empty optional, not an error.
  LSTATUS status = RegGetValueW(HKEY_CURRENT_USER, kEnvironmentKey, name.c_str(),
                                RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND, &type, nullptr, &size);
  if (status == ERROR_FILE_NOT_FOUND) return std::optional<StoredValue>();
  if (status != ERROR_SUCCESS) return std::unexpected(registry_error(status));
  // One spare character beyond the reported size: for "abc" reported as 8 bytes with its
  // terminator, 4 + 1 = 5 characters and a size of 10. The resize below cuts the text at the first
  // null, back to 3.
  std::wstring text(size / sizeof(wchar_t) + 1, L'\0');
  size = static_cast<DWORD>(text.size() * sizeof(wchar_t));
  status = RegGetValueW(HKEY_CURRENT_USER, kEnvironmentKey, name.c_str(),
                        RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND, &type, text.data(), &size);
  if (status != ERROR_SUCCESS) return std::unexpected(registry_error(status));
  text.resize(wcsnlen(text.c_str(), text.size()));
  return std::optional<StoredValue>(StoredValue{std::move(text), type});
}

// Running programs (Explorer above all) reread the environment on this
// message; one that does not answer within the time is left behind.
void announce_change() {
  DWORD_PTR ignored = 0;
  SendMessageTimeoutW(HWND_BROADCAST, WM_SETTINGCHANGE, 0, reinterpret_cast<LPARAM>(kEnvironmentKey), SMTO_ABORTIFHUNG,
                      5000, &ignored);
}

}  // namespace

std::expected<std::optional<std::string>, std::error_code> user_env_get(std::string_view name) {
  auto stored = read_value(windows::to_wide(name));
  if (!stored) return std::unexpected(stored.error());
  if (!*stored) return std::optional<std::string>();
  return std::optional<std::string>(windows::to_utf8((*stored)->text));
}

std::expected<void, std::error_code> user_env_set(std::string_view name, std::string_view value) {
  if (!is_storable_user_variable(name, value))
    return std::unexpected(std::make_error_code(std::errc::invalid_argument));
  const std::wstring wide_name = windows::to_wide(name);
  const std::wstring wide_value = windows::to_wide(value);
  auto existing = read_value(wide_name);
  if (!existing) return std::unexpected(existing.error());
  // A value that names other variables (%JAVA_HOME%\bin) keeps being expanded.
  const DWORD type = *existing && (*existing)->type == REG_EXPAND_SZ ? REG_EXPAND_SZ
                     : wide_value.find(L'%') != std::wstring::npos   ? REG_EXPAND_SZ
                                                                     : REG_SZ;
  HKEY key = nullptr;
  LSTATUS status =
      RegCreateKeyExW(HKEY_CURRENT_USER, kEnvironmentKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr);
  if (status != ERROR_SUCCESS) return std::unexpected(registry_error(status));
  // The byte count includes the terminating null: "abc" is stored as (3 + 1) * 2 = 8 bytes.
  status = RegSetValueExW(key, wide_name.c_str(), 0, type, reinterpret_cast<const BYTE*>(wide_value.c_str()),
                          static_cast<DWORD>((wide_value.size() + 1) * sizeof(wchar_t)));
  // Closed before the status check, so a failed write does not leak the key.
  RegCloseKey(key);
  if (status != ERROR_SUCCESS) return std::unexpected(registry_error(status));
  announce_change();
  return {};
}

}  // namespace ks::platform
