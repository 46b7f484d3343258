// The window of a Windows program, on the program's main thread: opening it where it fits, showing
// the frames the engine leaves, the keyboard, full screen, the cursor and the screenshot key. As a
// screen saver it is the whole screen, or the inside of the preview window it is given
// (screensaver_window.h).
//
// The engine wakes the window with a message for each frame while it is visible; the window then
// shows the newest, drawn into a DIB section of the picture's size and copied into the window
// (presenter.h).
#pragma once

#include <string>

#include "windows/window_state.h"

namespace tunnel::windows {

// Opens the window, hidden until the main program sets the graphics mode (a preview shows at once,
// black). False with `error` set to one line.
bool OpenWindow(Window& window, std::string& error);

// Takes messages and shows frames until the main program has ended.
void RunWindow(Window& window);

void CloseWindow(Window& window);

}  // namespace tunnel::windows
