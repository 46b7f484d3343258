#include "display_geometry.h"

#include <SDL.h>

#include <algorithm>

namespace tunnel::desktop {

Box DesktopBounds() {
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
    if (!any) return {0, 0, kLargestWindowSide, kLargestWindowSide};  // nothing known: X's own limit
    return {left, top, right - left, bottom - top};
}

Box UsableBounds(int display) {
    SDL_Rect bounds;
    if (SDL_GetDisplayUsableBounds(display, &bounds) == 0 && bounds.w > 0 && bounds.h > 0) {
        return {bounds.x, bounds.y, bounds.w, bounds.h};
    }
    if (SDL_GetDisplayBounds(display, &bounds) == 0 && bounds.w > 0 && bounds.h > 0) {
        return {bounds.x, bounds.y, bounds.w, bounds.h};
    }
    return {0, 0, 960, 720};
}

}  // namespace tunnel::desktop
