#pragma once
// The desktop host on Windows: one Win32 window holding one WebView2
// controller that shows the embedded interface on the host's own origin
// (https://ks-builder.invalid), with the bridge between page and core
// (core/page_router.h). WebView2 is found through Microsoft's loader
// (WebView2Loader.dll beside the executable, loaded by its full path).
// Threads: COM, the window and every WebView2 call on the thread that calls
// run; emit and exit from any thread (answers and events reach the window's
// thread through the page channel's posted wake message).
// Start-up failure text (Chinese, shown in a message box): the missing
// WebView2 runtime and Microsoft's download page.
#include <windows.h>
#include <WebView2.h>

#include <atomic>
#include <memory>
#include <string>

#include "com_callback.h"
#include "core/page_channel.h"
#include "core/window_host.h"

namespace ks::host {

class WebView2Host final : public WindowHost {
 public:
  explicit WebView2Host(HostOptions options);

  std::expected<int, std::string> run(const AppContext& context, const CommandDispatcher& dispatcher) override;
  void exit(int code) override;

 private:
  static LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  LRESULT on_message(UINT message, WPARAM wparam, LPARAM lparam);
  std::expected<void, std::string> create_window(const AppContext& context);
  HRESULT on_environment(HRESULT result, ICoreWebView2Environment* environment);
  HRESULT on_controller(HRESULT result, ICoreWebView2Controller* controller);
  void lock_down();
  void subscribe();
  void fit_view();
  PageTransport page_transport();
  void fail(std::string message);

  // The view's events.
  HRESULT on_resource_requested(ICoreWebView2WebResourceRequestedEventArgs* args);
  HRESULT on_web_message(ICoreWebView2WebMessageReceivedEventArgs* args);

  const AppContext* context_ = nullptr;
  HWND window_ = nullptr;
  std::unique_ptr<PageChannel> channel_;
  ComPtr<ICoreWebView2Environment> environment_;
  ComPtr<ICoreWebView2Controller> controller_;
  ComPtr<ICoreWebView2> view_;
  std::string failure_;  // why the view could not be made (window's thread)
  std::atomic<HWND> live_window_{nullptr};
  std::atomic<int> exit_code_{0};
};

}  // namespace ks::host
