// The measuring hook (TUNNEL_DESKTOP_STATS, desktop/test_hooks.h): the window writes a first line on
// how it presents, then a line a second on what it and the engine did, and one as soon as it has
// handled a key press (scripts/measure-desktop.py and the desktop test read them).
#pragma once

#include "sdl/presentation_choice.h"
#include "sdl/window_state.h"

namespace tunnel::sdl {

// "path=surface|renderer renderer=NAME gl="GL_RENDERER" vsync=on|off|refused"; the lines a second
// start now.
void WriteFirstStats(Window& window, const RendererReport& renderer, bool vsyncGranted);

// A line at `now`; the engine's figures in the link are taken, and start again from nothing. The
// next is due a second later.
void WriteStats(Window& window, Clock::time_point now);

}  // namespace tunnel::sdl
