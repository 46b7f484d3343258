// The displays the window may go on, as SDL knows them.
#pragma once

#include <SDL.h>

#include "desktop/desktop_options.h"
#include "desktop/picture_layout.h"

namespace tunnel::sdl {

// All the displays together: no window needs to be larger.
desktop::Box DesktopBounds();

// What a window may take of the display: without the panels and docks where SDL knows them.
desktop::Box UsableBounds(int display);

// Where a window opens: at the size asked for, or at the size that fits the usable area of the
// first display (DefaultWindowSize), never larger than `desktop`, in the middle of that area.
desktop::Box OpeningWindow(const desktop::DesktopOptions& options, const desktop::Box& desktop);

// The picture in an output of width x height, never larger than `desktop`: an output larger than
// that shows it in its middle.
desktop::Box PictureInOutput(int width, int height, const desktop::Box& desktop, const desktop::DesktopOptions& options);

// Once the window manager tells the frame it puts round the window: a window that opened at the
// size that fits (DefaultWindowSize) is given the size that fits with that frame, and centred.
// False while the frame is not known.
bool FitToItsFrame(SDL_Window* window, PixelAspect aspect);

// A window larger than all the displays together shows nothing more, but would cost memory and
// time in proportion to its size: a window (not in full screen) that has been made width x height
// is brought back within `desktop`, as a window manager does with the largest size it asks for.
void KeepWithin(SDL_Window* window, const desktop::Box& desktop, int width, int height);

}  // namespace tunnel::sdl
