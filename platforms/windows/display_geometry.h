// The monitors the window may go on, and its place on them: where it opens, where the picture goes
// in it, full screen, and the limits on its size.
#pragma once

#include <windows.h>

#include "desktop/picture_layout.h"

namespace tunnel::windows {

struct Window;

// All the monitors together: no window needs to be larger.
desktop::Box VirtualScreen();

// The window's size and place when it opens: as the options say, else the largest of 960x720,
// 640x480 and 320x240 (or the 16:10 sizes) that the primary monitor's work area holds with the
// window's frame (desktop::DefaultWindowSize), in the middle of it.
void PlaceProgramWindow(Window& window);
// The primary monitor's work area, where a program's window is made before it is placed.
desktop::Box PrimaryWorkArea();

// Where the picture goes in an inside of width x height: the largest box of its shape, never larger
// than the desktop (a window larger than that shows it in its middle); for the screen saver, on the
// primary monitor.
desktop::Box PlacePicture(const Window& window, int width, int height);

// Borderless, over the whole of the window's monitor; and back where the window was.
void SetFullscreen(Window& window, bool on);

// WM_GETMINMAXINFO: a program's window (not in full screen) no larger than all the monitors
// together, since a larger one shows nothing more and costs memory and time in proportion to its
// size. False when the window sets no limit.
bool LimitSize(const Window& window, MINMAXINFO& limits);
// WM_DPICHANGED: the size Windows suggests at the new monitor's scaling, or its whole in full screen.
void DpiChanged(Window& window, const RECT& suggested);
// WM_DISPLAYCHANGE: the monitors are placed anew; so is the picture, and the window that covers them.
void DisplayChanged(Window& window);

}  // namespace tunnel::windows
