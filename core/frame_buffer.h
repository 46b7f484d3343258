// How the engine names a page (page.h) when it hands one to the platform: by the address of its
// first byte where pages are plain memory, by its segment in real mode, where each page fills a
// segment of its own (the screen at A000h, the off-screen page in a block from DOS). The platform
// sets the one it uses (ScreenPage, TakePageMemory) and its page operations read that one; the
// engine only passes a page along and never touches its memory itself.
#pragma once

#include <cstdint>

#include "page.h"

namespace tunnel {

union FrameBuffer {
    std::uint8_t* pixels;   // platforms/common/ and the platforms whose pages are plain memory
    std::uint16_t segment;  // platforms/dos/
};

}  // namespace tunnel
