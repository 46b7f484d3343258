// The desktop's machine: what the main program runs on, on a thread of its own.
//
// The retrace is a clock ticking at the mode's 70.086 Hz on absolute deadlines (WaitRetrace sleeps
// until its next tick), and each frame shown is left for the window (desktop_window.h), which
// runs on the program's main thread, looks for a new frame just after each tick and shows the
// newest whenever the display can take one.
#pragma once

#include <cstdint>

#include "desktop/refresh_clock.h"
#include "engine_link.h"
#include "page.h"
#include "vga_mode.h"

namespace tunnel {

struct Platform {
    desktop::EngineLink* link = nullptr;
    alignas(4) std::uint8_t screen[kPageBytes] = {};
    std::uint8_t palette[kPaletteBytes] = {};  // the DAC: 6-bit red, green, blue
    std::uint8_t* offscreen = nullptr;
    long framesShown = 0;
    RefreshClock::time_point firstRefresh;
    RefreshClock::time_point retrace;  // when the latest retrace began
    long long lastRetrace = 0;         // its number from the mode's first (the measuring hook's)
    long holdAfterFrame = 0;           // the holding hook: 0, or the frame after which to wait for a key
};

}  // namespace tunnel
