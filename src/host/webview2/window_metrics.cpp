#include "window_metrics.h"

#include <algorithm>

namespace ks::host {
namespace {

constexpr UINT kLogicalDpi = 96;

// The work area of `monitor` ("GetMonitorInfoW", rcWork).
RECT work_area(HMONITOR monitor) {
  MONITORINFO info{};
  info.cbSize = sizeof info;
  if (monitor == nullptr || !GetMonitorInfoW(monitor, &info)) {
    RECT screen{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &screen, 0);
    return screen;
  }
  return info.rcWork;
}

// `minimum` no larger than `area`: where the work area is the smaller, the
// window gets no taller (or wider) than it, so that all of it can be reached.
SIZE minimum_within(SIZE minimum, const RECT& area) {
  return {std::min(minimum.cx, area.right - area.left), std::min(minimum.cy, area.bottom - area.top)};
}

// `size` no smaller than `minimum`, no larger than `area`, which wins.
SIZE fitted_size(SIZE size, const RECT& area, SIZE minimum) {
  const SIZE least = minimum_within(minimum, area);
  return {std::min(std::max(size.cx, least.cx), area.right - area.left),
          std::min(std::max(size.cy, least.cy), area.bottom - area.top)};
}

// Where a span of `length` starts within [`from`, `to`) when it stands at
// `start`: moved in where it stands out, the start (the title bar) kept
// inside when it is longer.
LONG start_within(LONG start, LONG length, LONG from, LONG to) { return std::max(std::min(start, to - length), from); }

template <class Function>
Function* user32_function(const char* name) {
  HMODULE user32 = GetModuleHandleW(L"user32.dll");
  return user32 == nullptr ? nullptr
                           : reinterpret_cast<Function*>(reinterpret_cast<void*>(GetProcAddress(user32, name)));
}

}  // namespace

UINT window_dpi(HWND window) {
  using GetDpiForWindowFunction = UINT WINAPI(HWND);
  static auto* const get_dpi = user32_function<GetDpiForWindowFunction>("GetDpiForWindow");
  if (get_dpi != nullptr) {
    if (const UINT dpi = get_dpi(window); dpi != 0) return dpi;
  }
  HDC screen = GetDC(nullptr);
  const int dpi = GetDeviceCaps(screen, LOGPIXELSX);
  ReleaseDC(nullptr, screen);
  return dpi > 0 ? static_cast<UINT>(dpi) : kLogicalDpi;
}

SIZE outer_size_for_client(HWND window, int width, int height) {
  using AdjustForDpiFunction = BOOL WINAPI(RECT*, DWORD, BOOL, DWORD, UINT);
  static auto* const adjust_for_dpi = user32_function<AdjustForDpiFunction>("AdjustWindowRectExForDpi");
  const UINT dpi = window_dpi(window);
  RECT rect{0, 0, MulDiv(width, static_cast<int>(dpi), kLogicalDpi),
            MulDiv(height, static_cast<int>(dpi), kLogicalDpi)};
  const auto style = static_cast<DWORD>(GetWindowLongPtrW(window, GWL_STYLE));
  const auto ex_style = static_cast<DWORD>(GetWindowLongPtrW(window, GWL_EXSTYLE));
  if (adjust_for_dpi != nullptr) {
    adjust_for_dpi(&rect, style, FALSE, ex_style, dpi);
  } else {
    AdjustWindowRectEx(&rect, style, FALSE, ex_style);
  }
  return {rect.right - rect.left, rect.bottom - rect.top};
}

RECT fit_to_work_area(HWND window, SIZE wanted, SIZE minimum) {
  const RECT area = work_area(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST));
  const SIZE size = fitted_size(wanted, area, minimum);
  const LONG left = start_within(area.left + (area.right - area.left - size.cx) / 2, size.cx, area.left, area.right);
  const LONG top = start_within(area.top + (area.bottom - area.top - size.cy) / 2, size.cy, area.top, area.bottom);
  return {left, top, left + size.cx, top + size.cy};
}

SIZE minimum_in_work_area(HWND window, SIZE minimum) {
  return minimum_within(minimum, work_area(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST)));
}

RECT keep_in_work_area(RECT rect, SIZE minimum) {
  const RECT area = work_area(MonitorFromRect(&rect, MONITOR_DEFAULTTONEAREST));
  const SIZE size = fitted_size({rect.right - rect.left, rect.bottom - rect.top}, area, minimum);
  const LONG left = start_within(rect.left, size.cx, area.left, area.right);
  const LONG top = start_within(rect.top, size.cy, area.top, area.bottom);
  return {left, top, left + size.cx, top + size.cy};
}

}  // namespace ks::host
