#pragma once
// Window sizes given in logical pixels (96 dots per inch) turned into the
// outer size of a window on its monitor: scaled by the monitor's DPI, plus the
// frame and title bar at that DPI; and a window's rectangle kept within the
// work area of its monitor (the screen without the task bar). The
// per-monitor calls of Windows 10 are looked up at run time; without them the
// system's DPI is used. Window's thread.
#include <windows.h>

namespace ks::host {

UINT window_dpi(HWND window);

// The outer size of `window` whose client area is width x height logical pixels.
SIZE outer_size_for_client(HWND window, int width, int height);

// A window's `minimum` outer size gives way to the work area of its
// monitor where that is smaller: the window always fits it. Below, "no
// smaller than `minimum`" means that fitted minimum.

// `minimum` no larger than the work area of the monitor `window` is on.
SIZE minimum_in_work_area(HWND window, SIZE minimum);

// The rectangle of `window` at outer size `wanted`, no larger than the work
// area of the monitor the window is on (nor smaller than `minimum`), centred
// in that work area.
RECT fit_to_work_area(HWND window, SIZE wanted, SIZE minimum);

// `rect`, no larger than the work area of the monitor it is mostly on (nor
// smaller than `minimum`), moved into that work area where it stands out.
RECT keep_in_work_area(RECT rect, SIZE minimum);

}  // namespace ks::host
