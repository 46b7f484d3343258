// The hand-over of frames from the engine's thread to the display's.
//
// The engine runs at the mode's 70.086 Hz and leaves every frame it shows here; the display
// takes the newest whenever it is ready for one. A display that shows fewer frames a second than
// the engine makes skips the ones it was not ready for; none is shown twice or out of order.
#pragma once

#include <array>
#include <cstdint>
#include <mutex>

#include "page.h"
#include "vga_mode.h"

namespace tunnel::desktop {

// A frame as the display has it: the screen page, the palette it is seen through (6-bit
// components, red, green, blue of entries 0..255) and its number (1 for the first frame shown;
// 0 is the cleared screen before it).
struct ShownFrame {
    long number = 0;
    std::array<std::uint8_t, kPageBytes> pixels{};
    std::array<std::uint8_t, kPaletteBytes> palette{};
};

class FrameMailbox {
public:
    // Leaves frame `number`; the numbers grow by one from frame to frame.
    void Publish(const std::uint8_t* pixels, const std::uint8_t* palette, long number);

    // If a frame newer than frame.number has been left, copies the newest into frame and returns
    // true.
    bool TakeNewer(ShownFrame& frame) const;

private:
    mutable std::mutex mutex_;
    ShownFrame newest_;
};

}  // namespace tunnel::desktop
