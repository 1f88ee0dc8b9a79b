#pragma once
// Window sizes given in logical pixels (96 dots per inch) turned into the
// outer size of a window on its monitor: scaled by the monitor's DPI, plus the
// frame and title bar at that DPI. The per-monitor calls of Windows 10 are
// looked up at run time; without them the system's DPI is used. Window's thread.
#include <windows.h>

namespace ks::host {

UINT window_dpi(HWND window);

// The outer size of `window` whose client area is width x height logical pixels.
SIZE outer_size_for_client(HWND window, int width, int height);

}  // namespace ks::host
