// Where the 320x200 picture goes in a window, and how large a window opens.
//
// The picture shows the screen page with sharp pixels: picture column x shows page column
// (2x + 1) * 320 div 2w, picture row y page row (2y + 1) * 200 div 2h, the page pixel under the
// middle of the picture pixel (SourceIndex, in vga_mode.h). What the picture leaves of the window
// is black.
#pragma once

#include "vga_mode.h"

namespace tunnel::desktop {

enum class ScaleMode {
    Fit,      // the largest box of the picture's shape that the window holds
    Integer,  // the picture's height a whole multiple of 200, so that every row is equally tall
};

struct Box {
    int x = 0;
    int y = 0;
    int w = 0;
    int h = 0;
    friend bool operator==(const Box&, const Box&) = default;
};

struct Frame {  // what the window manager adds around a window
    int top = 0;
    int left = 0;
    int bottom = 0;
    int right = 0;
};

// The picture's place in a window of width x height (both at least 1): centred, never empty.
Box PictureBox(int width, int height, ScaleMode scale, PixelAspect aspect);

// The window's size (its inside) when none is asked for: 960x720 (960x600 with square pixels)
// when the usable area holds it with its frame, else the largest whole multiple of 320x240
// (320x200) that does, else the largest box of the picture's shape that does.
Box DefaultWindowSize(const Box& usable, const Frame& frame, PixelAspect aspect);

// Where to put a window of that size (the inside's top left corner) so that it and its frame are
// in the middle of the usable area.
Box CentredWindow(const Box& usable, const Frame& frame, int width, int height);

}  // namespace tunnel::desktop
