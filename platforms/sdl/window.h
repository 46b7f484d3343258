// The window of a Linux program, on the program's main thread: opening it where it fits, showing
// the frames the engine leaves, the keyboard, full screen, the cursor, the screenshot key and the
// video's. As an XScreenSaver hack it draws into XScreenSaver's window (screensaver_window.h).
//
// The window knows when the mode's refreshes begin and looks for a new frame just after each
// (desktop/presentation_pace.h); it shows the newest by one of two presenters (presenter.h),
// the window's own surface or SDL's renderer, as presentation_choice.h picks from what the renderer
// is.
#pragma once

#include "sdl/presentation_choice.h"
#include "sdl/window_state.h"

namespace tunnel::sdl {

// Opens the window, hidden until the main program sets the graphics mode, and the way it presents:
// forcedDriver when SDL_RENDER_DRIVER names a driver, probe what the default renderer is (see
// NeedsProbe). False after a one-line message on standard error.
bool OpenWindow(Window& window, bool forcedDriver, const RendererReport& probe);
// As an XScreenSaver hack: into the X window `id` (0: the root window), on its surface, at its
// size. False after a one-line message on standard error.
bool OpenScreensaver(Window& window, unsigned long id);

// Takes events and shows frames until the main program has ended; then ends its video.
void RunWindow(Window& window);

void CloseWindow(Window& window);

}  // namespace tunnel::sdl
