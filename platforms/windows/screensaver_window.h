// The .scr's windows (saver_command_line.h). /s: one topmost borderless window over all the
// monitors, the picture on the primary one (display_geometry.h), the cursor hidden; it ends as a
// keystroke ends a program at any key (a modifier too), a click, the wheel, the mouse moved more
// than 4 pixels (at 100 %) from where it was, or another program taking the foreground. /p: a child
// of the preview window given, all of its inside; it ends when that window goes (WM_DESTROY).
#pragma once

#include <windows.h>

namespace tunnel::windows {

struct Window;

// The windows, of the class given; null when they cannot be made.
HWND CreateSaverWindow(Window& window, const wchar_t* windowClass, const wchar_t* title);
HWND CreatePreviewWindow(Window& window, const wchar_t* windowClass, const wchar_t* title);

// The screen saver is on the screen: the mouse moves from here.
void StartSaver(Window& window);
// A key, a click or the wheel (`input`, for the measuring hook: "key", "button"): the end.
void SaverInput(Window& window, const char* input);
// WM_MOUSEMOVE: the end, once the mouse has gone far enough.
void SaverMouseMoved(Window& window);
// Another program has taken the foreground: the end.
void SaverLostForeground(Window& window);

}  // namespace tunnel::windows
