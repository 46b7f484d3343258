// Display scaling. The programs are per-monitor DPI aware (their manifest says so), so a window's
// pixels are the monitor's own and the picture stays sharp at any scaling. The functions for it
// came with Windows 10 1607; before, each falls back to what the system had.
#pragma once

#include <windows.h>

namespace tunnel::windows {

// The DPI of the window's monitor (96 at 100 %).
UINT WindowDpi(HWND window);

// What a window of the style adds around its inside at that DPI.
RECT FrameAround(DWORD style, DWORD extendedStyle, UINT dpi);

// The thread's DPI awareness, for the measuring hook: "per-monitor-v2", "per-monitor", "system",
// "unaware" or "unknown".
const char* DpiAwareness();

}  // namespace tunnel::windows
