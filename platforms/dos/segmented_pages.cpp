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

namespace {

// Rows of a run marked inside, in one loop with the page's segment in ES throughout. positions[0]
// and [1] are the left and the right edge in 16.16 fixed point with the row's offset in the whole
// part, the right one a whole column more: the upper words are the span's first byte and the byte
// after its last, so that their difference is its length. A span of n bytes costs one byte store if
// n is odd, one word store if n / 2 is odd, and n / 4 doubleword stores; each row besides costs a
// dozen instructions, as few as the rows' rule allows.
void InsideRows(std::uint32_t (&positions)[2], std::uint32_t leftStep, std::uint32_t rightStep, std::uint16_t rows,
                std::uint32_t pattern, std::uint16_t segment) {
    if (rows == 0) return;
    __asm__ volatile("movw %w[segment], %%es\n"
                     "1:\n\t"
                     "movw 2(%[positions]), %%di\n\t"
                     "movw 6(%[positions]), %%cx\n\t"
                     // The offsets differ by at most 321: the sign of the word is the sign of the
                     // difference, wherever the two lie. Edges crossed by a column give a length of
                     // 0, which stores nothing; by more, a negative one.
                     "subw %%di, %%cx\n\t"
                     "js 4f\n\t"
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
                     "addl %[leftStep], (%[positions])\n\t"
                     "addl %[rightStep], 4(%[positions])\n\t"
                     "decw %[rows]\n\t"
                     "jnz 1b\n\t"
                     "pushl %%ds\n\t"
                     "popl %%es"
                     : [rows] "+rm"(rows), "+m"(positions)
                     : "a"(pattern), [leftStep] "r"(leftStep), [rightStep] "r"(rightStep),
                       [positions] "r"(positions), [segment] "rm"(segment)
                     : "ecx", "edi", "cc", "memory");
}

// Rows of a run that is not marked inside, from the positions given, which it moves down: rows
// first..end-1 (row and end given as their offsets in the page). Columns truncate toward zero: a
// column is below 0 for a position of -4096 or less, above 319 for 320 * 4096 or more. Clamping the
// floor of a position (the arithmetic shift) gives the same column as clamping its truncation,
// since the two differ only below 0; the positions themselves are looked at only where a floor
// lies off the page, to skip a row whose two columns both lie off one side.
void ClampedRows(std::int32_t& left, std::int32_t& right, std::int32_t leftStep, std::int32_t rightStep,
                 std::uint16_t row, std::uint16_t end, std::uint32_t pattern, std::uint16_t segment) {
    if (row >= end) return;
    __asm__ volatile("movw %w[segment], %%es\n"
                     "1:\n\t"
                     "movl %[left], %%edi\n\t"
                     "sarl $12, %%edi\n\t"
                     "movl %[right], %%ecx\n\t"
                     "sarl $12, %%ecx\n\t"
                     "testl %%ecx, %%ecx\n\t"
                     "js 5f\n\t"
                     "cmpl $319, %%ecx\n\t"
                     "jg 6f\n"
                     "2:\n\t"
                     "testl %%edi, %%edi\n\t"
                     "js 7f\n\t"
                     "cmpl $319, %%edi\n\t"
                     "jg 9f\n"
                     "3:\n\t"
                     "subw %%di, %%cx\n\t"
                     "jl 8f\n\t"
                     "addw %[row], %%di\n\t"
                     "incw %%cx\n\t"
                     "shrw $1, %%cx\n\t"
                     "jnc 10f\n\t"
                     "stosb\n"
                     "10:\n\t"
                     "shrw $1, %%cx\n\t"
                     "jnc 11f\n\t"
                     "stosw\n"
                     "11:\n\t"
                     "rep stosl\n"
                     "8:\n\t"
                     "addl %[leftStep], %[left]\n\t"
                     "addl %[rightStep], %[right]\n\t"
                     "addw $320, %[row]\n\t"
                     "cmpw %[end], %[row]\n\t"
                     "jb 1b\n\t"
                     "jmp 13f\n"
                     // The right floor below 0: its column is 0 unless the position is -4096 or
                     // less; then the row is skipped if the left one is too.
                     "5:\n\t"
                     "cmpl $-4095, %[right]\n\t"
                     "jge 12f\n\t"
                     "cmpl $-4095, %[left]\n\t"
                     "jl 8b\n"
                     "12:\n\t"
                     "xorl %%ecx, %%ecx\n\t"
                     "jmp 2b\n"
                     // The right column above 319: the row is skipped if the left one is too.
                     "6:\n\t"
                     "cmpl $319, %%edi\n\t"
                     "jg 8b\n\t"
                     "movl $319, %%ecx\n\t"
                     "jmp 2b\n"
                     "7:\n\t"
                     "xorl %%edi, %%edi\n\t"
                     "jmp 3b\n"
                     "9:\n\t"
                     "movl $319, %%edi\n\t"
                     "jmp 3b\n"
                     "13:\n\t"
                     "pushl %%ds\n\t"
                     "popl %%es"
                     : [left] "+r"(left), [right] "+r"(right), [row] "+r"(row)
                     : "a"(pattern), [leftStep] "m"(leftStep), [rightStep] "m"(rightStep), [end] "m"(end),
                       [segment] "r"(segment)
                     : "ecx", "edi", "cc", "memory");
}

constexpr std::uint16_t RowOffset(std::int16_t row) { return static_cast<std::uint16_t>(row * kPageWidth); }

}  // namespace

// The rows of a run, its lower part (if any) by the same loop after the one edge is switched.
void DrawSpans(const SpanRun& run, FrameBuffer page) {
    const std::uint32_t pattern = run.colour * 0x01010101u;
    const bool lower = run.lowerEnd > run.end;
    if (run.inside) {
        // Positions of 0 or more, below 320 * 4096: every column is on the page and its position's
        // whole part. In 16.16 fixed point (4 more fraction bits, exact: the positions and steps of
        // such a run are well within 28 bits) with the row's offset added to the whole part, the
        // upper word of each position is its column's offset in the page: one load for each end of
        // a span, where the 12-bit positions needed a copy and a shift. 63999 * 65536 + 2 * 65535 <
        // 2^32, so the positions of the page's last row still fit, the right one's column more too.
        constexpr std::uint32_t kRowStep = static_cast<std::uint32_t>(kPageWidth) << 16;
        constexpr std::uint32_t kColumn = 1u << 16;
        auto carrying = [](std::int32_t position, std::int16_t row) {
            return (static_cast<std::uint32_t>(position) << 4) + static_cast<std::uint32_t>(row) * kRowStep;
        };
        auto carryingStep = [](std::int32_t step) { return (static_cast<std::uint32_t>(step) << 4) + kRowStep; };
        std::uint32_t positions[2] = {carrying(run.left, run.first), carrying(run.right, run.first) + kColumn};
        std::uint32_t leftStep = carryingStep(run.leftStep);
        std::uint32_t rightStep = carryingStep(run.rightStep);
        InsideRows(positions, leftStep, rightStep, static_cast<std::uint16_t>(run.end - run.first), pattern, page.segment);
        if (lower) {
            const std::uint32_t position = carrying(run.lowerPosition, run.end);
            if (run.lowerOnLeft) {
                positions[0] = position;
                leftStep = carryingStep(run.lowerStep);
            } else {
                positions[1] = position + kColumn;
                rightStep = carryingStep(run.lowerStep);
            }
            InsideRows(positions, leftStep, rightStep, static_cast<std::uint16_t>(run.lowerEnd - run.end), pattern,
                       page.segment);
        }
        return;
    }
    std::int32_t left = run.left;
    std::int32_t right = run.right;
    ClampedRows(left, right, run.leftStep, run.rightStep, RowOffset(run.first), RowOffset(run.end), pattern, page.segment);
    if (lower) {
        (run.lowerOnLeft ? left : right) = run.lowerPosition;
        ClampedRows(left, right, run.lowerOnLeft ? run.lowerStep : run.leftStep,
                    run.lowerOnLeft ? run.rightStep : run.lowerStep, RowOffset(run.end), RowOffset(run.lowerEnd), pattern,
                    page.segment);
    }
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
