#include "picture_layout.h"

#include <algorithm>

namespace tunnel::desktop {

namespace {

Box FitBox(int width, int height, PixelAspect aspect) {
    const Proportion shape = ProportionOf(aspect);
    Box box{0, 0, width, static_cast<int>(static_cast<long long>(width) * shape.down / shape.across)};
    if (box.h > height) box = {0, 0, static_cast<int>(static_cast<long long>(height) * shape.across / shape.down), height};
    box.w = std::max(box.w, 1);
    box.h = std::max(box.h, 1);
    return box;
}

// The largest k with the picture k times 200 rows tall in the window, or 0.
Box IntegerBox(int width, int height, PixelAspect aspect) {
    if (aspect == PixelAspect::Monitor) {
        // 200k rows, 4/3 of that across (rounded): 800k/3 columns.
        const int k = std::min(height / 200, static_cast<int>(3LL * width / 800));
        return {0, 0, static_cast<int>((800LL * k + 1) / 3), 200 * k};
    }
    const int k = std::min(height / 200, width / 320);
    return {0, 0, 320 * k, 200 * k};
}

}  // namespace

Box PictureBox(int width, int height, ScaleMode scale, PixelAspect aspect) {
    Box box{};
    if (scale == ScaleMode::Integer) box = IntegerBox(width, height, aspect);
    if (box.h == 0) box = FitBox(width, height, aspect);
    box.x = (width - box.w) / 2;
    box.y = (height - box.h) / 2;
    return box;
}

Box DefaultWindowSize(const Box& usable, const Frame& frame, PixelAspect aspect) {
    const int unitWidth = 320;
    const int unitHeight = aspect == PixelAspect::Monitor ? 240 : 200;
    const int roomWidth = usable.w - frame.left - frame.right;
    const int roomHeight = usable.h - frame.top - frame.bottom;
    for (int k = 3; k >= 1; --k) {
        if (k * unitWidth <= roomWidth && k * unitHeight <= roomHeight) return {0, 0, k * unitWidth, k * unitHeight};
    }
    const Box fit = FitBox(std::max(roomWidth, 1), std::max(roomHeight, 1), aspect);
    return {0, 0, fit.w, fit.h};
}

Box CentredWindow(const Box& usable, const Frame& frame, int width, int height) {
    // Window managers differ in what a requested position places: the window's inside or its
    // frame. Each gives a frame within the area when the inside is placed between the two.
    const auto place = [](int start, int room, int before, int after, int size) {
        const int slack = room - (before + size + after);
        return start + (slack >= before ? (before + slack) / 2 : std::max(before, 0));
    };
    return {place(usable.x, usable.w, frame.left, frame.right, width),
            place(usable.y, usable.h, frame.top, frame.bottom, height), width, height};
}

}  // namespace tunnel::desktop
