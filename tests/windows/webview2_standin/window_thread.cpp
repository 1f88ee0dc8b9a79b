#include "window_thread.h"

#include <windows.h>

#include <deque>
#include <utility>

namespace ks::standin {
namespace {

constexpr UINT kRunWork = WM_APP + 1;
constexpr UINT_PTR kTickTimer = 1;

HWND queue_window = nullptr;
std::deque<std::function<void()>> queued_work;
std::function<void()> ticking;

LRESULT CALLBACK queue_window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == kRunWork && !queued_work.empty()) {
    auto work = std::move(queued_work.front());
    queued_work.pop_front();
    work();
    return 0;
  }
  if (message == WM_TIMER && wparam == kTickTimer && ticking) {
    auto tick = ticking;  // the tick may stop the ticking
    tick();
    return 0;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace

void start_window_thread_queue() {
  if (queue_window != nullptr) return;
  HINSTANCE module = nullptr;
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCWSTR>(&queue_window_procedure), &module);
  WNDCLASSW window_class{};
  window_class.lpfnWndProc = queue_window_procedure;
  window_class.hInstance = module;
  window_class.lpszClassName = L"KsWebView2StandInQueue";
  RegisterClassW(&window_class);
  queue_window =
      CreateWindowExW(0, window_class.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, module, nullptr);
}

void run_later(std::function<void()> work) {
  queued_work.push_back(std::move(work));
  PostMessageW(queue_window, kRunWork, 0, 0);
}

void start_ticking(unsigned milliseconds, std::function<void()> tick) {
  ticking = std::move(tick);
  SetTimer(queue_window, kTickTimer, milliseconds, nullptr);
}

void stop_ticking() {
  KillTimer(queue_window, kTickTimer);
  ticking = nullptr;
}

}  // namespace ks::standin
