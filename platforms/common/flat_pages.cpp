// Page operations for pages that are plain memory.
#include "machine.h"

namespace tunnel {

void FillPage(std::uint8_t colour, FrameBuffer page) {
    const std::uint16_t word = static_cast<std::uint16_t>(colour * 0x0101u);
    for (int offset = 0; offset < kPageBytes; offset += 2) __builtin_memcpy(page.pixels + offset, &word, 2);
}

void CopyPage(FrameBuffer source, FrameBuffer destination) {
    for (int offset = 0; offset < kPageBytes; offset += 4) {
        std::uint32_t move;
        __builtin_memcpy(&move, source.pixels + offset, 4);
        __builtin_memcpy(destination.pixels + offset, &move, 4);
    }
}

void DrawSpan(std::int16_t x1, std::int16_t x2, std::int16_t y, std::uint8_t colour, FrameBuffer page) {
    // One run of byte stores; the compiler's memset is the fastest such run.
    const int count = x2 - x1 + 1;
    if (count > 0) __builtin_memset(page.pixels + y * kPageWidth + x1, colour, static_cast<unsigned>(count));
}

void StorePixel(std::uint16_t offset, std::uint8_t colour, FrameBuffer page) { page.pixels[offset] = colour; }

}  // namespace tunnel
