// The loader's two entry points, as the window host finds them with
// GetProcAddress in a DLL named WebView2Loader.dll. The environment is handed
// to the host's handler later, from the window thread's message loop, as the
// real loader does; KS_WEBVIEW2_STANDIN_ENVIRONMENT_RESULT (an HRESULT such
// as 0x80070002, the runtime missing) makes it a failure with that code.
#include <cstdlib>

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
  const auto refusal = environment_variable(L"KS_WEBVIEW2_STANDIN_ENVIRONMENT_RESULT");
  const HRESULT result = refusal ? static_cast<HRESULT>(std::strtoul(refusal->c_str(), nullptr, 0)) : S_OK;
  run_later([done, result] {
    ComPtr<Environment> environment;
    if (SUCCEEDED(result)) environment = make_object<Environment>();
    HandlerCall call("CreateCoreWebView2EnvironmentCompleted");
    done->Invoke(result, environment.Get());
  });
  return S_OK;
}

extern "C" __declspec(dllexport) HRESULT STDAPICALLTYPE
    GetAvailableCoreWebView2BrowserVersionString(PCWSTR, LPWSTR* version) {
  return hand_out(L"0.0.0.0 stand-in", version);
}
