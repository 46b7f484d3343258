// A page in real mode: each page fills a segment of its own (the screen at A000h, the off-screen
// page in a block from DOS), so its segment is all that names it.
#pragma once

#include <cstdint>

namespace tunnel {

struct FrameBuffer {
    std::uint16_t segment;
};

}  // namespace tunnel
