// The mouse cursor over the window: hidden in full screen and for the screen saver; in a window it
// shows when the mouse moves, and hides after two seconds without motion over the picture (a timer
// of the window's). A preview's cursor is its parent's.
#pragma once

#include <windows.h>

namespace tunnel::windows {

struct Window;

inline constexpr UINT_PTR kCursorTimer = 1;

// The window has changed, or the mouse has moved (`moved`): shown or hidden as the window now is.
void UpdateCursor(Window& window, bool moved);
// WM_MOUSEMOVE in a program's window.
void MouseMoved(Window& window);
// WM_MOUSELEAVE.
void MouseLeft(Window& window);
// The cursor timer's time has come: the cursor hides.
void CursorIdle(Window& window);
// WM_SETCURSOR over the inside: sets the cursor as the window has it; false when the window leaves
// the cursor to the system.
bool SetWindowCursor(const Window& window);

}  // namespace tunnel::windows
