// What SDL's default renderer is, asked in a process of its own before the program starts its
// own video: a program that then presents on the window's surface loads no GL driver (a software
// one keeps a thread for each core and tens of megabytes), and a driver that fails cannot take the
// program with it.
#pragma once

#include <SDL.h>

#include "sdl/presentation_choice.h"

namespace tunnel::sdl {

RendererReport ProbeDefaultRenderer();

// What a renderer made by SDL says of itself (nothing made: not created).
RendererReport ReportRenderer(SDL_Renderer* renderer);

}  // namespace tunnel::sdl
