// Page operations for real mode: a page is a segment of its own (the screen at A000h, the
// off-screen page in a block from DOS), written with segment-prefixed string instructions.
//
// The destination segment goes into ES for the string stores and ES is set back to DS
// afterwards; a source segment is reached through FS. The page's memory is outside the
// program's own segment, so the compiler has nothing of it in registers to forget.
#include <cstddef>

#include "machine.h"

namespace tunnel {

void FillPage(std::uint8_t colour, FrameBuffer page) {
    std::uint16_t offset = 0;
    std::uint16_t moves = kPageBytes / 4;
    __asm__ volatile("movw %w[segment], %%es\n\t"
                     "rep stosl\n\t"
                     "pushl %%ds\n\t"
                     "popl %%es"
                     : "+D"(offset), "+c"(moves)
                     : "a"(colour * 0x01010101u), [segment] "r"(page.segment));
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

// The rows of a run in one loop with the page's segment in ES throughout. A span of n bytes costs
// one byte store if n is odd, one word store if n / 2 is odd, and n / 4 doubleword stores; each row
// besides costs a dozen instructions, as few as the rows' rule allows.
void DrawSpans(const SpanRun& run, FrameBuffer page) {
    std::int32_t left = run.left;
    std::int32_t right = run.right;
    std::uint16_t row = static_cast<std::uint16_t>(run.first * kPageWidth);
    const std::uint16_t end = static_cast<std::uint16_t>(run.end * kPageWidth);
    const std::int32_t leftStep = run.leftStep;
    const std::int32_t rightStep = run.rightStep;
    const std::uint32_t pattern = run.colour * 0x01010101u;
    if (run.inside) {
        // Positions of 0 or more: the shift truncates as the division by 4096 would, and every
        // column is on the page.
        __asm__ volatile("movw %w[segment], %%es\n"
                         "1:\n\t"
                         "movl %[left], %%edi\n\t"
                         "shrl $12, %%edi\n\t"
                         "movl %[right], %%ecx\n\t"
                         "shrl $12, %%ecx\n\t"
                         "subw %%di, %%cx\n\t"
                         "jl 4f\n\t"
                         "addw %[row], %%di\n\t"
                         "incw %%cx\n\t"
                         "shrw $1, %%cx\n\t"
                         "jnc 2f\n\t"
                         "stosb\n"
                         "2:\n\t"
                         "shrw $1, %%cx\n\t"
                         "jnc 3f\n\t"
                         "stosw\n"
                         "3:\n\t"
                         "rep stosl\n"
                         "4:\n\t"
                         "addl %[leftStep], %[left]\n\t"
                         "addl %[rightStep], %[right]\n\t"
                         "addw $320, %[row]\n\t"
                         "cmpw %[end], %[row]\n\t"
                         "jb 1b\n\t"
                         "pushl %%ds\n\t"
                         "popl %%es"
                         : [left] "+r"(left), [right] "+r"(right), [row] "+r"(row)
                         : "a"(pattern), [leftStep] "m"(leftStep), [rightStep] "m"(rightStep), [end] "m"(end),
                           [segment] "r"(page.segment)
                         : "ecx", "edi", "cc", "memory");
        return;
    }
    // Columns truncate toward zero: a column is below 0 for a position of -4096 or less, above 319
    // for 320 * 4096 or more. Clamping the floor of a position (the arithmetic shift) gives the
    // same column as clamping its truncation, since the two differ only below 0.
    __asm__ volatile("movw %w[segment], %%es\n"
                     "1:\n\t"
                     "cmpl $-4095, %[left]\n\t"
                     "jge 2f\n\t"
                     "cmpl $-4095, %[right]\n\t"
                     "jl 8f\n"
                     "2:\n\t"
                     "cmpl $1310720, %[left]\n\t"
                     "jl 3f\n\t"
                     "cmpl $1310720, %[right]\n\t"
                     "jge 8f\n"
                     "3:\n\t"
                     "movl %[left], %%edi\n\t"
                     "sarl $12, %%edi\n\t"
                     "jns 4f\n\t"
                     "xorl %%edi, %%edi\n"
                     "4:\n\t"
                     "cmpl $319, %%edi\n\t"
                     "jle 5f\n\t"
                     "movw $319, %%di\n"
                     "5:\n\t"
                     "movl %[right], %%ecx\n\t"
                     "sarl $12, %%ecx\n\t"
                     "jns 6f\n\t"
                     "xorl %%ecx, %%ecx\n"
                     "6:\n\t"
                     "cmpl $319, %%ecx\n\t"
                     "jle 7f\n\t"
                     "movw $319, %%cx\n"
                     "7:\n\t"
                     "subw %%di, %%cx\n\t"
                     "jl 8f\n\t"
                     "addw %[row], %%di\n\t"
                     "incw %%cx\n\t"
                     "shrw $1, %%cx\n\t"
                     "jnc 9f\n\t"
                     "stosb\n"
                     "9:\n\t"
                     "shrw $1, %%cx\n\t"
                     "jnc 10f\n\t"
                     "stosw\n"
                     "10:\n\t"
                     "rep stosl\n"
                     "8:\n\t"
                     "addl %[leftStep], %[left]\n\t"
                     "addl %[rightStep], %[right]\n\t"
                     "addw $320, %[row]\n\t"
                     "cmpw %[end], %[row]\n\t"
                     "jb 1b\n\t"
                     "pushl %%ds\n\t"
                     "popl %%es"
                     : [left] "+r"(left), [right] "+r"(right), [row] "+r"(row)
                     : "a"(pattern), [leftStep] "m"(leftStep), [rightStep] "m"(rightStep), [end] "m"(end),
                       [segment] "r"(page.segment)
                     : "ecx", "edi", "cc", "memory");
}

void StorePixels(const Pixel* pixels, int count, FrameBuffer page) {
    static_assert(sizeof(Pixel) == 4 && offsetof(Pixel, colour) == 2, "two words a pixel: offset, colour");
    auto from = static_cast<std::uint16_t>(reinterpret_cast<std::uintptr_t>(pixels));
    auto left = static_cast<std::uint16_t>(count);
    __asm__ volatile("movw %w[segment], %%fs\n\t"
                     "jcxz 2f\n"
                     "1:\n\t"
                     "lodsw\n\t"
                     "movw %%ax, %%bx\n\t"
                     "lodsw\n\t"
                     "movb %%al, %%fs:(%%bx)\n\t"
                     "loop 1b\n"
                     "2:"
                     : "+S"(from), "+c"(left)
                     : [segment] "r"(page.segment), "m"(*(const Pixel(*)[])pixels)
                     : "eax", "ebx", "cc");
}

}  // namespace tunnel
