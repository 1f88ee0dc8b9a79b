/*
 * Opens URLs and paths through the shell's "open" verb, and shows a file selected in its folder.
 * Failures become text in shell_open. Revealing falls back to opening the parent folder, and calls
 * its callback once, before it returns.
 */
#include "platform/opener.h"

#include <windows.h>
#include <objbase.h>
#include <shellapi.h>
#include <shlobj.h>

#include "platform/system_error.h"
#include "platform/windows/wide.h"

namespace ks::platform {
namespace {

using Outcome = std::expected<void, std::string>;

Outcome shell_open(const std::wstring& target) {
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof info;
  // The launch completes before the call returns, so the thread needs no message loop afterwards;
  // errors show no dialog.
  info.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
  info.lpVerb = L"open";
  info.lpFile = target.c_str();
  info.nShow = SW_SHOWNORMAL;
  if (!ShellExecuteExW(&info)) return std::unexpected(system_error_text(windows::last_error()));
  return {};
}

// The shell's folder calls need COM on the calling thread.
class ComScope {
 public:
  ComScope() : result_(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE)) {}
  ~ComScope() {
    // S_FALSE (COM already set up on this thread) counts as success and needs its own balancing
    // call; a failed start must not have one.
    if (SUCCEEDED(result_)) CoUninitialize();
  }
  ComScope(const ComScope&) = delete;
  ComScope& operator=(const ComScope&) = delete;

 private:
  HRESULT result_;
};

}  // namespace

Outcome open_url(std::string_view url) { return shell_open(windows::to_wide(url)); }

Outcome open_path(const std::filesystem::path& path) { return shell_open(path.wstring()); }

void reveal_in_folder(const std::filesystem::path& file, OpenerDone done) {
  const ComScope com;
  PIDLIST_ABSOLUTE item = nullptr;
  const HRESULT parsed = SHParseDisplayName(file.c_str(), nullptr, &item, 0, nullptr);
  if (FAILED(parsed)) return done(open_path(file.parent_path()));
  // With a count of 0, the item itself is selected in its parent folder.
  const HRESULT shown = SHOpenFolderAndSelectItems(item, 0, nullptr, 0);
  CoTaskMemFree(item);
  done(SUCCEEDED(shown) ? Outcome() : open_path(file.parent_path()));
}

}  // namespace ks::platform
