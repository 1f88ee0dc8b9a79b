#pragma once
// The desktop host on Windows: one Win32 window holding one WebView2
// controller that shows the embedded interface on the host's own origin
// (https://ks-builder.invalid), with the bridge between page and core
// (core/page_router.h). WebView2 is found through Microsoft's loader
// (webview2_loader.h). The members are split by concern:
//   webview2_host.cpp      start-up, the view's set-up, the page channel and
//                          the failures that end the program;
//   host_window.cpp        the window, its procedure and the work it runs
//                          after a WebView2 handler returned;
//   view_lockdown.cpp      what the view may not do (settings, menus);
//   view_events.cpp        the view's events;
//   resource_serving.cpp   the embedded files served to the view.
// Threads: COM, the window and every WebView2 call on the thread that calls
// run; emit and exit from any thread (answers and events reach the window's
// thread through the page channel's posted wake message).
// WebView2 calls each handler on the window's thread and holds its other
// events while one runs; nothing modal (a dialog, a message box, the
// opener's ShellExecuteExW) ever runs inside one: it is posted to the window
// and runs once the handler returned ("Threading model for WebView2 apps",
// Reentrancy), one piece at a time: what is posted while a dialog is open
// runs once it closed.
#include <windows.h>
#include <WebView2.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <string>
#include <string_view>

#include "com_callback.h"
#include "core/window_host.h"

namespace ks::host {

class WebView2Host final : public WindowHost {
 public:
  explicit WebView2Host(HostOptions options);

 private:
  // Posted to the window: drain the page channel; run the work of a handler
  // that returned.
  static constexpr UINT kWakeMessage = WM_APP + 1;
  static constexpr UINT kAfterHandlerMessage = WM_APP + 2;

  // Start-up, the view's set-up and the failures (webview2_host.cpp).
  std::string pages_origin(const AppContext& context) const override;
  std::expected<void, std::string> open_window(const AppContext& context) override;
  std::expected<void, std::string> run_loop() override;
  void report_failure(const std::string& failure) override;
  HRESULT on_environment(HRESULT result, ICoreWebView2Environment* environment);
  HRESULT on_controller(HRESULT result, ICoreWebView2Controller* controller);
  HRESULT set_up_view();
  HRESULT on_bridge_added(HRESULT result);
  void navigate_home();
  void page_ready();
  static bool is_page_ready_notice(std::string_view text);
  PageTransport page_transport() override;
  void quit_loop() override;
  void fail(std::string message);
  void tell_failure(HWND owner, const std::string& failure) const;

  // The window (host_window.cpp).
  std::expected<void, std::string> create_window(const AppContext& context);
  static LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  LRESULT on_message(UINT message, WPARAM wparam, LPARAM lparam);
  void after_handler(std::function<void()> work);
  void run_after_handler_work();
  void on_size(WPARAM kind);
  SIZE minimum_outer_size() const;
  void fit_view();
  void focus_view();
  void show_dialog(const DialogRequest& request, HostReply reply);

  // The lock-down (view_lockdown.cpp).
  HRESULT lock_down();
  HRESULT filter_menus(ICoreWebView2Settings* settings);

  // The view's events (view_events.cpp).
  HRESULT subscribe();
  HRESULT on_web_message(ICoreWebView2WebMessageReceivedEventArgs* args);
  HRESULT on_navigation_starting(ICoreWebView2NavigationStartingEventArgs* args);
  HRESULT on_new_window(ICoreWebView2NewWindowRequestedEventArgs* args);
  HRESULT on_process_failed(ICoreWebView2ProcessFailedEventArgs* args);
  void reload_after_renderer_ended();
  void ask_about_busy_page();

  // The embedded files (resource_serving.cpp).
  HRESULT on_resource_requested(ICoreWebView2WebResourceRequestedEventArgs* args);

  const AppContext* context_ = nullptr;
  HWND window_ = nullptr;
  ComPtr<ICoreWebView2Environment> environment_;
  ComPtr<ICoreWebView2Controller> controller_;
  ComPtr<ICoreWebView2> view_;
  std::wstring data_folder_;
  // The window's thread from here on.
  std::deque<std::function<void()>> after_handler_;
  bool after_handler_running_ = false;  // a piece of that work is on the stack
  bool page_ready_ = false;             // the page's bridge listens
  bool minimised_ = false;
  // Renderers that ended since a page last said it listens: a page that
  // ends again at once after each reload is not loaded again for ever.
  int reloads_without_page_ = 0;
  bool reloads_stopped_ = false;
  // The busy page's question: open or queued, and when it may come again.
  bool busy_question_pending_ = false;
  std::chrono::steady_clock::time_point busy_question_again_{};
  std::string failure_;  // why the program cannot go on
  bool failure_told_ = false;
  std::atomic<HWND> live_window_{nullptr};  // the window to post to (any thread)
};

}  // namespace ks::host
