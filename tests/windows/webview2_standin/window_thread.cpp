/*
 * Holds back work and timer ticks while a handler of the host is on the stack, and logs handlers
 * that pump messages, nest or touch the opener's log. Each piece of work waits in a deque and is
 * matched by a posted message that runs one piece. HandlerCall sets the running handler's name,
 * which the window procedure checks before it runs anything. The state is shared without locks, so
 * everything here belongs on the thread that made the window, and the window must exist before
 * work is queued.
 */
#include "window_thread.h"

#include <windows.h>

#include <deque>
#include <optional>
#include <string>
#include <utility>

#include "standin_log.h"

namespace ks::standin {
namespace {

constexpr UINT kRunWork = WM_APP + 1;
constexpr UINT kHandlerProbe = WM_APP + 2;
constexpr UINT_PTR kTickTimer = 1;
constexpr UINT_PTR kHeldWorkTimer = 2;
constexpr unsigned kHeldWorkRetryMilliseconds = 10;

HWND queue_window = nullptr;
std::deque<std::function<void()>> queued_work;
std::function<void()> ticking;
const char* running_handler = nullptr;  // the host's handler on the stack
bool modal_loop_logged = false;

// Whether the loop that delivered a message of the stand-in's window runs
// inside a handler of the host.
bool inside_handler() {
  if (running_handler == nullptr) return false;
  if (!modal_loop_logged) {
    modal_loop_logged = true;
    log_call({{"call", "fault"}, {"what", "modal loop in a handler"}, {"handler", running_handler}});
  }
  return true;
}

// The size of the opener's test log; -1 when there is none.
long long opener_log_size() {
  // The path is read once per process; a log that appears during a handler still counts as a
  // change, from -1 to its size.
  static const std::optional<std::string> path = environment_variable(L"KS_TEST_OPENER_LOG");
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!path || !GetFileAttributesExW(wide(*path).c_str(), GetFileExInfoStandard, &data)) return -1;
  return (static_cast<long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

void run_queued_work() {
  if (queued_work.empty()) return;
  if (inside_handler()) {
    // This message is used up but its work stays queued, so a timer has to bring it back. Setting
    // the same timer again only restarts it.
    SetTimer(queue_window, kHeldWorkTimer, kHeldWorkRetryMilliseconds, nullptr);
    return;
  }
  // Taken off the queue before it runs, since the work may queue more or pump messages itself.
  auto work = std::move(queued_work.front());
  queued_work.pop_front();
  work();
}

LRESULT CALLBACK queue_window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == kRunWork) {
    run_queued_work();
    return 0;
  }
  if (message == kHandlerProbe) {
    inside_handler();
    return 0;
  }
  if (message == WM_TIMER && wparam == kHeldWorkTimer) {
    if (inside_handler()) return 0;
    KillTimer(queue_window, kHeldWorkTimer);
    // One message for each waiting piece: with three waiting and one older message still pending,
    // four arrive and the last finds the queue empty.
    for (auto waiting = queued_work.size(); waiting > 0; --waiting) PostMessageW(queue_window, kRunWork, 0, 0);
    return 0;
  }
  if (message == WM_TIMER && wparam == kTickTimer && ticking) {
    // A tick that comes during a handler is dropped, not queued; the next period tries again.
    if (inside_handler()) return 0;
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
  // Finds the module that contains this code, which need not be the executable, without taking a
  // reference to release.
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

HandlerCall::HandlerCall(const char* name) : name_(name), outer_(running_handler), opener_log_size_(opener_log_size()) {
  if (running_handler != nullptr) {
    log_call({{"call", "fault"},
              {"what", "a handler called inside another"},
              {"handler", name},
              {"outer", running_handler}});
  }
  running_handler = name;
  modal_loop_logged = false;
  // If the handler returns without pumping messages, this arrives afterwards and logs nothing.
  PostMessageW(queue_window, kHandlerProbe, 0, 0);
}

HandlerCall::~HandlerCall() {
  if (opener_log_size() != opener_log_size_) {
    log_call({{"call", "fault"}, {"what", "the opener inside a handler"}, {"handler", name_}});
  }
  // Restores the outer name, so work stays held until the outermost handler returns.
  running_handler = outer_;
}

}  // namespace ks::standin
