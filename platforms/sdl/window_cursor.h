// The mouse cursor over the window: hidden in full screen; in a window it shows when the mouse
// moves, and hides after two seconds without motion over the picture.
#pragma once

#include <SDL.h>

#include <chrono>
#include <optional>

#include "desktop/picture_layout.h"

namespace tunnel::sdl {

class WindowCursor {
public:
    using Clock = std::chrono::steady_clock;

    // The mouse has moved, or the window has changed: shown or hidden as the window now is.
    void Update(SDL_Window* window, const desktop::Box& picture);
    // The mouse has left the window.
    void Left() { hideAt_.reset(); }
    // When it is to hide, if it is to.
    const std::optional<Clock::time_point>& HideAt() const { return hideAt_; }
    // Hides it if its time has come.
    void Tick(Clock::time_point now);
    bool Hidden() const { return hidden_; }

private:
    std::optional<Clock::time_point> hideAt_;
    bool hidden_ = false;
};

}  // namespace tunnel::sdl
