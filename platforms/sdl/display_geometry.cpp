#include "sdl/display_geometry.h"

#include <SDL.h>

#include <algorithm>

namespace tunnel::sdl {

desktop::Box DesktopBounds() {
    int left = 0, top = 0, right = 0, bottom = 0;
    bool any = false;
    for (int i = 0; i < SDL_GetNumVideoDisplays(); ++i) {
        SDL_Rect bounds;
        if (SDL_GetDisplayBounds(i, &bounds) != 0 || bounds.w <= 0 || bounds.h <= 0) continue;
        left = any ? std::min(left, bounds.x) : bounds.x;
        top = any ? std::min(top, bounds.y) : bounds.y;
        right = any ? std::max(right, bounds.x + bounds.w) : bounds.x + bounds.w;
        bottom = any ? std::max(bottom, bounds.y + bounds.h) : bounds.y + bounds.h;
        any = true;
    }
    if (!any) return {0, 0, desktop::kLargestWindowSide, desktop::kLargestWindowSide};  // nothing known: X's own limit
    return {left, top, right - left, bottom - top};
}

desktop::Box UsableBounds(int display) {
    SDL_Rect bounds;
    if (SDL_GetDisplayUsableBounds(display, &bounds) == 0 && bounds.w > 0 && bounds.h > 0) {
        return {bounds.x, bounds.y, bounds.w, bounds.h};
    }
    if (SDL_GetDisplayBounds(display, &bounds) == 0 && bounds.w > 0 && bounds.h > 0) {
        return {bounds.x, bounds.y, bounds.w, bounds.h};
    }
    return {0, 0, 960, 720};
}

bool FitToItsFrame(SDL_Window* window, PixelAspect aspect) {
    int top = 0, left = 0, bottom = 0, right = 0;
    if (SDL_GetWindowBordersSize(window, &top, &left, &bottom, &right) != 0 || (top | left | bottom | right) == 0) {
        return false;
    }
    if (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN) return true;
    const desktop::Frame frame{top, left, bottom, right};
    const desktop::Box usable = UsableBounds(std::max(SDL_GetWindowDisplayIndex(window), 0));
    const desktop::Box size = desktop::DefaultWindowSize(usable, frame, aspect);
    int width = 0, height = 0;
    SDL_GetWindowSize(window, &width, &height);
    if (size.w == width && size.h == height) return true;
    SDL_SetWindowSize(window, size.w, size.h);
    const desktop::Box place = desktop::CentredWindow(usable, frame, size.w, size.h);
    SDL_SetWindowPosition(window, place.x, place.y);
    return true;
}

void KeepWithin(SDL_Window* window, const desktop::Box& desktop, int width, int height) {
    if (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN) return;
    if (width <= desktop.w && height <= desktop.h) return;
    SDL_SetWindowSize(window, std::min(width, desktop.w), std::min(height, desktop.h));
}

desktop::Box OpeningWindow(const desktop::DesktopOptions& options, const desktop::Box& desktop) {
    const desktop::Box usable = UsableBounds(0);
    desktop::Box size = options.windowWidth > 0 ? desktop::Box{0, 0, options.windowWidth, options.windowHeight}
                                       : desktop::DefaultWindowSize(usable, desktop::Frame{}, options.aspect);
    size.w = std::min(size.w, desktop.w);
    size.h = std::min(size.h, desktop.h);
    return desktop::CentredWindow(usable, desktop::Frame{}, size.w, size.h);
}

desktop::Box PictureInOutput(int width, int height, const desktop::Box& desktop, const desktop::DesktopOptions& options) {
    const int areaWidth = std::min(width, desktop.w);
    const int areaHeight = std::min(height, desktop.h);
    desktop::Box box = desktop::PictureBox(std::max(areaWidth, 1), std::max(areaHeight, 1), options.scale, options.aspect);
    box.x += (width - areaWidth) / 2;
    box.y += (height - areaHeight) / 2;
    return box;
}

}  // namespace tunnel::sdl
