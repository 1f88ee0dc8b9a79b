#include "platform/known_folders.h"

#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

#include "platform/environment.h"
#include "platform/files.h"
#include "platform/windows/wide.h"

namespace ks::platform {

std::optional<std::filesystem::path> known_folder(KnownFolder folder) {
#ifdef KS_TEST_HOOKS
  // A test gives each case a profile of its own: the known folders come from
  // the registry, which one process cannot change for itself alone.
  const char* hook = folder == KnownFolder::roaming_app_data ? "KS_TEST_ROAMING_APP_DATA"
                     : folder == KnownFolder::local_app_data ? "KS_TEST_LOCAL_APP_DATA"
                                                             : "KS_TEST_PROFILE";
  if (const auto given = env_get(hook); given && !given->empty())
    return std::filesystem::path(windows::to_wide(*given));
#endif
  const KNOWNFOLDERID* id = folder == KnownFolder::roaming_app_data ? &FOLDERID_RoamingAppData
                            : folder == KnownFolder::local_app_data ? &FOLDERID_LocalAppData
                                                                    : &FOLDERID_Profile;
  wchar_t* path = nullptr;
  const HRESULT result = SHGetKnownFolderPath(*id, KF_FLAG_DEFAULT, nullptr, &path);
  std::optional<std::filesystem::path> found;
  if (SUCCEEDED(result) && path != nullptr && *path != L'\0') found = std::filesystem::path(path);
  CoTaskMemFree(path);
  return found;
}

std::expected<std::filesystem::path, std::error_code> temp_folder() {
  // GetTempPath gives the user's own folder (under the local application
  // data), which other users cannot enter. A longer answer than the buffer
  // is its size, terminator included.
  std::wstring buffer(MAX_PATH + 1, L'\0');
  for (;;) {
    const DWORD size = GetTempPathW(static_cast<DWORD>(buffer.size()), buffer.data());
    if (size == 0) return std::unexpected(windows::last_error());
    if (size < buffer.size()) {
      buffer.resize(size);
      break;
    }
    buffer.resize(size);
  }
  const std::filesystem::path folder(buffer);
  if (auto error = create_folders(folder)) return std::unexpected(error);
  return folder;
}

std::filesystem::path executable_folder() {
  std::wstring buffer(MAX_PATH, L'\0');
  while (true) {
    const DWORD size = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (size == 0) return {};
    if (size < buffer.size()) {
      buffer.resize(size);
      return std::filesystem::path(buffer).parent_path();
    }
    buffer.resize(buffer.size() * 2);
  }
}

std::filesystem::path windows_root() { return L"C:\\"; }

}  // namespace ks::platform
