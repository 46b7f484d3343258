// Page operations for real mode: a page is a segment of its own (the screen at A000h, the
// off-screen page in a block from DOS), written with segment-prefixed string instructions.
//
// The destination segment goes into ES for the string stores and ES is set back to DS
// afterwards; a source segment is reached through FS. The page's memory is outside the
// program's own segment, so the compiler has nothing of it in registers to forget.
#include "machine.h"

namespace tunnel {

void FillPage(std::uint8_t colour, FrameBuffer page) {
    std::uint16_t offset = 0;
    std::uint16_t words = kPageBytes / 2;
    __asm__ volatile("movw %w[segment], %%es\n\t"
                     "rep stosw\n\t"
                     "pushl %%ds\n\t"
                     "popl %%es"
                     : "+D"(offset), "+c"(words)
                     : "a"(static_cast<std::uint16_t>(colour * 0x0101u)), [segment] "r"(page.segment));
}

void CopyPage(FrameBuffer source, FrameBuffer destination) {
    std::uint16_t from = 0;
    std::uint16_t to = 0;
    std::uint16_t moves = kPageBytes / 4;
    __asm__ volatile("movw %w[source], %%fs\n\t"
                     "movw %w[destination], %%es\n\t"
                     "rep movsl %%fs:(%%si), %%es:(%%di)\n\t"
                     "pushl %%ds\n\t"
                     "popl %%es"
                     : "+S"(from), "+D"(to), "+c"(moves)
                     : [source] "r"(source.segment), [destination] "r"(destination.segment));
}

void DrawSpan(std::int16_t x1, std::int16_t x2, std::int16_t y, std::uint8_t colour, FrameBuffer page) {
    if (x2 < x1) return;
    std::uint16_t offset = static_cast<std::uint16_t>(y * kPageWidth + x1);
    std::uint16_t count = static_cast<std::uint16_t>(x2 - x1 + 1);
    __asm__ volatile("movw %w[segment], %%es\n\t"
                     "rep stosb\n\t"
                     "pushl %%ds\n\t"
                     "popl %%es"
                     : "+D"(offset), "+c"(count)
                     : "a"(colour), [segment] "r"(page.segment));
}

void StorePixel(std::uint16_t offset, std::uint8_t colour, FrameBuffer page) {
    __asm__ volatile("movw %w[segment], %%fs\n\t"
                     "movb %[colour], %%fs:(%w[offset])"
                     :
                     : [segment] "r"(page.segment), [colour] "q"(colour), [offset] "b"(offset));
}

}  // namespace tunnel
