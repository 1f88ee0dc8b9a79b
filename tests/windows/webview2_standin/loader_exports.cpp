// The loader's two entry points, as the window host finds them with
// GetProcAddress in a DLL named WebView2Loader.dll. The environment is handed
// to the host's handler later, from the window thread's message loop, as the
// real loader does.
#include "standin_log.h"
#include "web_view.h"
#include "window_thread.h"

using namespace ks::standin;

extern "C" __declspec(dllexport) HRESULT STDAPICALLTYPE
    CreateCoreWebView2EnvironmentWithOptions(PCWSTR browser_folder, PCWSTR user_data_folder,
                                             ICoreWebView2EnvironmentOptions* options,
                                             ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
  if (handler == nullptr) return E_POINTER;
  remember_window_thread();
  start_window_thread_queue();
  log_call({{"call", "CreateCoreWebView2EnvironmentWithOptions"},
            {"browserFolder", browser_folder ? Json(utf8(browser_folder)) : Json()},
            {"userDataFolder", user_data_folder ? Json(utf8(user_data_folder)) : Json()},
            {"options", options != nullptr}});
  ComPtr<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler> done(handler);
  run_later([done] {
    auto environment = make_object<Environment>();
    done->Invoke(S_OK, environment.Get());
  });
  return S_OK;
}

extern "C" __declspec(dllexport) HRESULT STDAPICALLTYPE
    GetAvailableCoreWebView2BrowserVersionString(PCWSTR, LPWSTR* version) {
  return hand_out(L"0.0.0.0 stand-in", version);
}
