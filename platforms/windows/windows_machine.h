// The Windows programs' machine: what the main program runs on, on a thread of its own.
//
// The retrace is a clock ticking at the mode's 70.086 Hz on absolute deadlines of QpcClock
// (WaitRetrace sleeps on a waitable timer until its next tick, retrace_timer.h), and each frame
// shown is left for the window (window.h), which runs on the program's main thread and shows the
// newest whenever it is woken for one.
#pragma once

#include <cstdint>

#include "console.h"
#include "engine_link.h"
#include "hook_file.h"
#include "page.h"
#include "qpc_clock.h"
#include "retrace_timer.h"
#include "vga_mode.h"

namespace tunnel {

struct Platform {
    windows::EngineLink* link = nullptr;
    windows::Console* console = nullptr;  // where ReportFailure's line goes
    alignas(4) std::uint8_t screen[kPageBytes] = {};
    std::uint8_t palette[kPaletteBytes] = {};  // the DAC: 6-bit red, green, blue
    std::uint8_t* offscreen = nullptr;
    long framesShown = 0;
    windows::RetraceTimer timer;
    windows::QpcClock::time_point firstRefresh;
    windows::QpcClock::time_point retrace;  // when the latest retrace began
    long long lastRetrace = 0;              // its number from the mode's first (the measuring hook's)

    // The test hooks: the frame after which to wait for keystrokes (0: none) and how many; the file
    // that gets the CRC-32 of every frame shown (nullptr or closed: none).
    long holdAfterFrame = 0;
    int holdKeystrokes = 1;
    windows::HookFile* crcs = nullptr;
};

}  // namespace tunnel
