#pragma once
// What the window host needs before a window exists: Microsoft's loader
// (WebView2Loader.dll beside the executable, loaded by its full path, never
// one found on the search path), the folder of the view's data, and the
// Chinese texts of every way the start can fail (what happened, what to do,
// the code last):
//   the loader missing or unloadable: the program's files are incomplete,
//     unpack the zip again;
//   the runtime missing (HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND) from the
//     environment's creation): install it from Microsoft's download page;
//   the data folder that cannot be made or written: that folder, named;
//   any other code: the view could not be made, with the code;
//   the browser process ended while the program ran: it closes;
// and what the person is told of the page while the program runs: a page
// that stopped responding (wait, or reload it), a page whose renderer keeps
// ending (no more reloads).
#include <windows.h>
#include <WebView2.h>

#include <expected>
#include <string>

#include "app/app_context.h"

namespace ks::host {

using CreateEnvironmentFunction = HRESULT STDAPICALLTYPE(PCWSTR, PCWSTR, ICoreWebView2EnvironmentOptions*,
                                                         ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler*);

// The loader's CreateCoreWebView2EnvironmentWithOptions, or the system's
// code of the failure to load it.
std::expected<CreateEnvironmentFunction*, HRESULT> load_webview2_loader();

// The view's data folder (core/web_data_folder.h), made when missing. The
// failure's text names the folder.
std::expected<std::wstring, std::string> make_user_data_folder(const AppContext& context);

std::string loader_failure_text(const AppContext& context, HRESULT code);
// `data_folder`: named when the environment could not use it.
std::string environment_failure_text(const AppContext& context, HRESULT code, const std::wstring& data_folder);
std::string browser_exited_text(const AppContext& context);
std::string busy_page_question_text(const AppContext& context);
std::string renderer_keeps_ending_text(const AppContext& context);

}  // namespace ks::host
