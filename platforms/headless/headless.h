// A platform with no display: everything in memory, for tests and the recorder.
//
// It keeps the palette and the screen page, logs the calls the program makes of it and counts the
// retraces and shown frames. Its keyboard buffer can be filled before the run or at given frames,
// and what is left in it can be read afterwards. Its heap can be made to fail.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "page.h"
#include "vga_mode.h"

namespace tunnel {

struct Platform {
    enum class CallKind { SetVideoMode, SetDacEntry, TakePageMemory, ReadKeystroke, ReportFailure };
    struct Call {
        CallKind kind;
        int value;      // the mode, the palette index, or 1 for an allocation that succeeded
        long retraces;  // retraces before the call
    };

    // Set by the caller.
    std::deque<int> keyboard;           // waiting keystrokes, oldest first
    std::multimap<long, int> keysAtFrame;  // keystrokes that arrive during frame n (from 1), before its key test
    bool failAllocation = false;
    bool keepFrames = false;            // keep a copy of every frame shown in `frames`
    // Called at the start of each retrace, and when each frame has been copied to the screen. They
    // may look at the platform and change what the caller sets (the keyboard, say).
    std::function<void(Platform&)> onRetrace;
    std::function<void(Platform&)> onFrameShown;

    // Kept by the platform.
    std::vector<Call> calls;  // all calls but the per-frame WaitRetrace and KeyAvailable
    std::array<std::uint8_t, kPaletteBytes> palette{};  // red, green, blue of entries 0..255
    alignas(4) std::array<std::uint8_t, kPageBytes> screen{};
    int mode = 0x03;  // text, as the system left it
    long retraces = 0;
    long framesShown = 0;
    std::vector<std::vector<std::uint8_t>> frames;
    std::string failure;  // the line reported when the program could not go on
    std::vector<std::unique_ptr<std::uint8_t[]>> heap;
};

// The modes the program switched to, in order.
std::vector<int> ModeSwitches(const Platform& platform);

}  // namespace tunnel
