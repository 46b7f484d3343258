#include "sdl/window_cursor.h"

namespace tunnel::sdl {

namespace {

constexpr auto kIdle = std::chrono::seconds(2);

}  // namespace

void WindowCursor::Update(SDL_Window* window, const desktop::Box& picture) {
    if (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN) {
        hideAt_.reset();
        if (!hidden_) SDL_ShowCursor(SDL_DISABLE);
        hidden_ = true;
        return;
    }
    if (hidden_) SDL_ShowCursor(SDL_ENABLE);
    hidden_ = false;
    int x = 0, y = 0;
    SDL_GetMouseState(&x, &y);
    const bool overPicture = SDL_GetMouseFocus() == window && x >= picture.x && x < picture.x + picture.w &&
                             y >= picture.y && y < picture.y + picture.h;
    if (overPicture) {
        hideAt_ = Clock::now() + kIdle;
    } else {
        hideAt_.reset();
    }
}

void WindowCursor::Tick(Clock::time_point now) {
    if (!hideAt_ || now < *hideAt_) return;
    hideAt_.reset();
    SDL_ShowCursor(SDL_DISABLE);
    hidden_ = true;
}

}  // namespace tunnel::sdl
