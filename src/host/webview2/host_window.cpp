// The window of the WebView2 host: its class and procedure, the view kept to
// its client area, focus and position passed on to the view, and the work
// that must wait until a WebView2 handler returned.
#include "native_dialogs.h"
#include "platform/windows/wide.h"
#include "webview2_host.h"
#include "window_metrics.h"

namespace ks::host {
namespace {

using platform::windows::to_wide;

constexpr wchar_t kWindowClass[] = L"KsBuilderWindow";
constexpr int kIconResource = 1;

// The icon's image at `metric_x` x `metric_y` (the resource holds 16 px to
// 256 px images; Windows picks the nearest).
HICON icon_image(HINSTANCE instance, int metric_x, int metric_y) {
  return static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(kIconResource), IMAGE_ICON,
                                       GetSystemMetrics(metric_x), GetSystemMetrics(metric_y), LR_DEFAULTCOLOR));
}

}  // namespace

std::expected<void, std::string> WebView2Host::create_window(const AppContext& context) {
  HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof window_class;
  window_class.lpfnWndProc = window_procedure;
  window_class.hInstance = instance;
  window_class.hIcon = icon_image(instance, SM_CXICON, SM_CYICON);
  window_class.hIconSm = icon_image(instance, SM_CXSMICON, SM_CYSMICON);
  window_class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  window_class.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  window_class.lpszClassName = kWindowClass;
  if (RegisterClassExW(&window_class) == 0) return std::unexpected(std::string("cannot register the window class"));
  // The title is the configuration's and stays so: the document's own title
  // never reaches the window.
  CreateWindowExW(0, kWindowClass, to_wide(context.window.title).c_str(), WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                  CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, instance, this);
  if (window_ == nullptr) return std::unexpected(std::string("cannot create the window"));
  const SIZE wanted = outer_size_for_client(window_, context.window.width, context.window.height);
  const RECT placed = fit_to_work_area(window_, wanted, minimum_outer_size());
  SetWindowPos(window_, nullptr, placed.left, placed.top, placed.right - placed.left, placed.bottom - placed.top,
               SWP_NOZORDER | SWP_NOACTIVATE);
  live_window_.store(window_);
  window_opened();
  return {};
}

LRESULT CALLBACK WebView2Host::window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    auto* host = static_cast<WebView2Host*>(reinterpret_cast<CREATESTRUCTW*>(lparam)->lpCreateParams);
    host->window_ = window;
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(host));
  }
  auto* host = reinterpret_cast<WebView2Host*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (host == nullptr) return DefWindowProcW(window, message, wparam, lparam);
  return host->on_message(message, wparam, lparam);
}

LRESULT WebView2Host::on_message(UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_GETMINMAXINFO: {
      const SIZE minimum = minimum_in_work_area(window_, minimum_outer_size());
      reinterpret_cast<MINMAXINFO*>(lparam)->ptMinTrackSize = {minimum.cx, minimum.cy};
      return 0;
    }
    case WM_DPICHANGED: {
      // The rectangle Windows suggests for the new DPI, kept within the work
      // area of its monitor.
      const RECT suggested = keep_in_work_area(*reinterpret_cast<const RECT*>(lparam), minimum_outer_size());
      SetWindowPos(window_, nullptr, suggested.left, suggested.top, suggested.right - suggested.left,
                   suggested.bottom - suggested.top, SWP_NOZORDER | SWP_NOACTIVATE);
      return 0;
    }
    case WM_SIZE: on_size(wparam); return 0;
    case WM_MOVE:
    case WM_MOVING:
      // The view's pop-ups (a <select>'s list, the colour picker) open where
      // the window is ("ICoreWebView2Controller::NotifyParentWindowPositionChanged").
      if (controller_ != nullptr) controller_->NotifyParentWindowPositionChanged();
      return DefWindowProcW(window_, message, wparam, lparam);
    case WM_ACTIVATE: {
      const LRESULT result = DefWindowProcW(window_, message, wparam, lparam);
      if (LOWORD(wparam) != WA_INACTIVE) focus_view();
      return result;
    }
    case WM_SETFOCUS: focus_view(); return 0;
    case kWakeMessage:
      // Items wait in the channel until the page's bridge listens.
      if (page_ready_) channel_->drain();
      return 0;
    case kAfterHandlerMessage: run_after_handler_work(); return 0;
    case WM_DESTROY:
      window_closed();
      live_window_.store(nullptr);
      if (controller_ != nullptr) controller_->Close();
      PostQuitMessage(0);
      return 0;
    default: return DefWindowProcW(window_, message, wparam, lparam);
  }
}

// A WebView2 handler hands over what may open a modal loop (a dialog, the
// opener) or end the view: it runs from the window's loop once the handler
// returned ("Threading model for WebView2 apps", Reentrancy).
void WebView2Host::after_handler(std::function<void()> work) {
  after_handler_.push_back(std::move(work));
  PostMessageW(window_, kAfterHandlerMessage, 0, 0);
}

// One piece at a time: a piece that opens a dialog runs the dialog's modal
// loop, which delivers this message again; what was posted meanwhile (the
// second click of a double click) waits until the piece returned.
void WebView2Host::run_after_handler_work() {
  if (after_handler_running_ || after_handler_.empty()) return;
  auto work = std::move(after_handler_.front());
  after_handler_.pop_front();
  after_handler_running_ = true;
  work();
  after_handler_running_ = false;
  if (!after_handler_.empty() && IsWindow(window_)) PostMessageW(window_, kAfterHandlerMessage, 0, 0);
}

// A minimised window hides the view, so that it stops drawing; restored, it
// shows it again ("ICoreWebView2Controller::put_IsVisible").
void WebView2Host::on_size(WPARAM kind) {
  const bool minimised = kind == SIZE_MINIMIZED;
  if (minimised != minimised_ && controller_ != nullptr) controller_->put_IsVisible(minimised ? FALSE : TRUE);
  minimised_ = minimised;
  if (!minimised) fit_view();
}

SIZE WebView2Host::minimum_outer_size() const {
  return outer_size_for_client(window_, context_->window.min_width, context_->window.min_height);
}

void WebView2Host::fit_view() {
  if (controller_ == nullptr) return;
  RECT bounds{};
  GetClientRect(window_, &bounds);
  controller_->put_Bounds(bounds);
}

// The keyboard goes to the page whenever the window gets it: after Alt+Tab,
// a click on the task bar or a dialog ("ICoreWebView2Controller::MoveFocus").
void WebView2Host::focus_view() {
  if (controller_ != nullptr) controller_->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
}

// The page's dialogs come from the window's loop, never from a handler
// (after_handler), and hand the keyboard back to the page when they close.
void WebView2Host::show_dialog(const DialogRequest& request, HostReply reply) {
  show_native_dialog(window_, request, std::move(reply));
  focus_view();
}

}  // namespace ks::host
