// A key press as SDL reports it, in the terms of desktop/key_press.h.
#pragma once

#include <SDL.h>

#include "desktop/key_press.h"

namespace tunnel::desktop {

KeyPress PressOf(const SDL_KeyboardEvent& key);

}  // namespace tunnel::desktop
