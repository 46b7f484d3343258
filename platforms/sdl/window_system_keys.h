// What the window system says of a key press, where SDL hands its events over. Apart from the rest
// of the desktop's code, since X's headers name macros (None, KeyPress) after words it uses.
#pragma once

#include <SDL.h>

namespace tunnel::sdl {

// For a key press of X11: true, with which modifiers were held as the X server saw it.
bool KeyPressModifiers(const SDL_SysWMmsg& message, bool& alt, bool& ctrl, bool& shift);

}  // namespace tunnel::sdl
