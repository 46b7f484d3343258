#include "sdl/window_state.h"

#include "sdl/console.h"

namespace tunnel::sdl {

bool Visible(const Window& window) {
    return window.sdlWindow && !window.windowGone &&
           !(SDL_GetWindowFlags(window.sdlWindow) & (SDL_WINDOW_HIDDEN | SDL_WINDOW_MINIMIZED));
}

void ComplainOnce(Window& window, const std::string& line) {
    if (line == window.lastComplaint) return;
    window.lastComplaint = line;
    Complain(window.program, line);
}

}  // namespace tunnel::sdl
