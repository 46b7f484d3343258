#include "sdl/window_system_keys.h"

#include <SDL_syswm.h>

namespace tunnel::sdl {

bool KeyPressModifiers(const SDL_SysWMmsg& message, bool& alt, bool& ctrl, bool& shift) {
#if defined(SDL_VIDEO_DRIVER_X11)
    if (message.subsystem != SDL_SYSWM_X11 || message.msg.x11.event.type != KeyPress) return false;
    const unsigned state = message.msg.x11.event.xkey.state;
    alt = (state & Mod1Mask) != 0;
    ctrl = (state & ControlMask) != 0;
    shift = (state & ShiftMask) != 0;
    return true;
#else
    (void)message, (void)alt, (void)ctrl, (void)shift;
    return false;
#endif
}

}  // namespace tunnel::sdl
