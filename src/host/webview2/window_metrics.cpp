#include "window_metrics.h"

namespace ks::host {
namespace {

constexpr UINT kLogicalDpi = 96;

template <class Function>
Function* user32_function(const char* name) {
  HMODULE user32 = GetModuleHandleW(L"user32.dll");
  return user32 == nullptr ? nullptr : reinterpret_cast<Function*>(reinterpret_cast<void*>(GetProcAddress(user32, name)));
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
  RECT rect{0, 0, MulDiv(width, static_cast<int>(dpi), kLogicalDpi), MulDiv(height, static_cast<int>(dpi), kLogicalDpi)};
  const auto style = static_cast<DWORD>(GetWindowLongPtrW(window, GWL_STYLE));
  const auto ex_style = static_cast<DWORD>(GetWindowLongPtrW(window, GWL_EXSTYLE));
  if (adjust_for_dpi != nullptr) {
    adjust_for_dpi(&rect, style, FALSE, ex_style, dpi);
  } else {
    AdjustWindowRectEx(&rect, style, FALSE, ex_style);
  }
  return {rect.right - rect.left, rect.bottom - rect.top};
}

}  // namespace ks::host
