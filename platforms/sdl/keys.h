// A key press as SDL reports it, in the terms of desktop/key_press.h.
#pragma once

#include <SDL.h>

#include "desktop/key_press.h"

namespace tunnel::sdl {

// The modifiers the window system itself says were held at a key press (X11 gives them with each
// press). SDL tracks the modifiers from the key events its window receives; a modifier pressed
// while another window had the focus reaches SDL only when it asks again, which it does when the
// focus comes back, by then perhaps too late: in fast Alt+Enter chords across a switch to full
// screen, an Enter came with no Alt and was taken for a keystroke.
class HeldModifiers {
public:
    // Has SDL hand over the window system's own events (SDL_SYSWMEVENT).
    void Listen();
    // One of them, which SDL hands over before its own events of it.
    void Note(const SDL_SysWMmsg& message);
    // The modifiers of the latest key press noted, if any is waiting, added to `press`.
    void AddTo(desktop::KeyPress& press);

private:
    bool waiting_ = false;
    bool alt_ = false;
    bool ctrl_ = false;
    bool shift_ = false;
};

desktop::KeyPress PressOf(const SDL_KeyboardEvent& key);

}  // namespace tunnel::sdl
