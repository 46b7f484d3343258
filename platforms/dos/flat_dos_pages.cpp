// The DOS page operations' loops (segmented_pages.cpp) on flat 32-bit memory, for 32-bit Linux:
// for counting with callgrind the instructions DOSBox counts (bench/dos_count), the same
// instructions but for the segment loads around each loop and, in the inside loop, two a row that
// real mode has no need of (the page's base added to the offset, and the count widened for
// `rep stosl`), which count_frames.cpp takes off. Keep the loops in step with segmented_pages.cpp:
// the dos.pages test (tests/dos/page_check.py) holds these to the row rule and to the pages that
// segmented_pages.cpp draws in DOSBox, case by case.
#include <cstddef>
#include <cstdint>
#include "machine.h"
namespace tunnel {
long insideRows;  // rows drawn by the inside loop, for the correction
void FillPage(std::uint8_t colour, FrameBuffer page) {
    std::uint8_t* offset = page.pixels; std::uint32_t moves = kPageBytes / 4;
    __asm__ volatile("rep stosl" : "+D"(offset), "+c"(moves) : "a"(colour * 0x01010101u) : "memory");
}
void CopyPage(FrameBuffer source, FrameBuffer destination) {
    const std::uint8_t* from = source.pixels; std::uint8_t* to = destination.pixels; std::uint32_t moves = kPageBytes / 4;
    __asm__ volatile("rep movsl" : "+S"(from), "+D"(to), "+c"(moves) : : "memory");
}
void DrawSpan(std::int16_t x1, std::int16_t x2, std::int16_t y, std::uint8_t colour, FrameBuffer page) {
    if (x2 < x1) return;
    std::uint8_t* offset = page.pixels + y * kPageWidth + x1; std::uint32_t count = x2 - x1 + 1;
    __asm__ volatile("rep stosb" : "+D"(offset), "+c"(count) : "a"(colour) : "memory");
}
namespace {
void InsideRows(std::uint32_t (&positions)[2], std::uint32_t leftStep, std::uint32_t rightStep, std::uint16_t rows, std::uint32_t pattern, std::uint32_t base) {
    if (rows == 0) return;
    insideRows += rows;
    __asm__ volatile("1:\n\t"
                     "movzwl 2(%[p]), %%edi\n\t"
                     "movzwl 6(%[p]), %%ecx\n\t"
                     "subw %%di, %%cx\n\t"
                     "js 4f\n\t"
                     "addl %[base], %%edi\n\t"
                     "shrw $1, %%cx\n\t"
                     "jnc 2f\n\t"
                     "stosb\n"
                     "2:\n\t"
                     "shrw $1, %%cx\n\t"
                     "jnc 3f\n\t"
                     "stosw\n"
                     "3:\n\t"
                     "movzwl %%cx, %%ecx\n\t"
                     "rep stosl\n"
                     "4:\n\t"
                     "addl %[ls], (%[p])\n\t"
                     "addl %[rs], 4(%[p])\n\t"
                     "decw %[rows]\n\t"
                     "jnz 1b\n\t"
                     : [rows] "+rm"(rows), "+m"(positions)
                     : "a"(pattern), [ls] "r"(leftStep), [rs] "r"(rightStep), [p] "r"(positions), [base] "m"(base)
                     : "ecx", "edi", "cc", "memory");
}
void ClampedRows(std::int32_t& left, std::int32_t& right, std::int32_t leftStep, std::int32_t rightStep, std::uint32_t row, std::uint32_t end, std::uint32_t pattern) {
    if (row >= end) return;
    __asm__ volatile("1:\n\t"
                     "movl %[left], %%edi\n\t" "sarl $12, %%edi\n\t" "movl %[right], %%ecx\n\t" "sarl $12, %%ecx\n\t"
                     "testl %%ecx, %%ecx\n\t" "js 5f\n\t" "cmpl $319, %%ecx\n\t" "jg 6f\n"
                     "2:\n\t" "testl %%edi, %%edi\n\t" "js 7f\n\t" "cmpl $319, %%edi\n\t" "jg 9f\n"
                     "3:\n\t" "subl %%edi, %%ecx\n\t" "jl 8f\n\t" "addl %[row], %%edi\n\t" "incl %%ecx\n\t"
                     "shrl $1, %%ecx\n\t" "jnc 10f\n\t" "stosb\n" "10:\n\t" "shrl $1, %%ecx\n\t" "jnc 11f\n\t" "stosw\n" "11:\n\t" "rep stosl\n"
                     "8:\n\t" "addl %[leftStep], %[left]\n\t" "addl %[rightStep], %[right]\n\t" "addl $320, %[row]\n\t" "cmpl %[end], %[row]\n\t" "jb 1b\n\t" "jmp 13f\n"
                     "5:\n\t" "cmpl $-4095, %[right]\n\t" "jge 12f\n\t" "cmpl $-4095, %[left]\n\t" "jl 8b\n" "12:\n\t" "xorl %%ecx, %%ecx\n\t" "jmp 2b\n"
                     "6:\n\t" "cmpl $319, %%edi\n\t" "jg 8b\n\t" "movl $319, %%ecx\n\t" "jmp 2b\n"
                     "7:\n\t" "xorl %%edi, %%edi\n\t" "jmp 3b\n" "9:\n\t" "movl $319, %%edi\n\t" "jmp 3b\n" "13:\n\t"
                     : [left] "+r"(left), [right] "+r"(right), [row] "+r"(row)
                     : "a"(pattern), [leftStep] "m"(leftStep), [rightStep] "m"(rightStep), [end] "m"(end)
                     : "ecx", "edi", "cc", "memory");
}
}  // namespace
void DrawSpans(const SpanRun& run, FrameBuffer page) {
    const std::uint32_t pattern = run.colour * 0x01010101u;
    std::uint32_t base = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(page.pixels));
    const bool lower = run.lowerEnd > run.end;
    if (run.inside) {
        constexpr std::uint32_t kRowStep = static_cast<std::uint32_t>(kPageWidth) << 16;
        constexpr std::uint32_t kColumn = 1u << 16;
        auto carrying = [](std::int32_t position, std::int16_t row) { return (static_cast<std::uint32_t>(position) << 4) + static_cast<std::uint32_t>(row) * kRowStep; };
        auto carryingStep = [](std::int32_t step) { return (static_cast<std::uint32_t>(step) << 4) + kRowStep; };
        std::uint32_t positions[2] = {carrying(run.left, run.first), carrying(run.right, run.first) + kColumn};
        std::uint32_t leftStep = carryingStep(run.leftStep), rightStep = carryingStep(run.rightStep);
        InsideRows(positions, leftStep, rightStep, static_cast<std::uint16_t>(run.end - run.first), pattern, base);
        if (lower) {
            const std::uint32_t position = carrying(run.lowerPosition, run.end);
            if (run.lowerOnLeft) {
                positions[0] = position;
                leftStep = carryingStep(run.lowerStep);
            } else {
                positions[1] = position + kColumn;
                rightStep = carryingStep(run.lowerStep);
            }
            InsideRows(positions, leftStep, rightStep, static_cast<std::uint16_t>(run.lowerEnd - run.end), pattern, base);
        }
        return;
    }
    std::int32_t left = run.left, right = run.right;
    ClampedRows(left, right, run.leftStep, run.rightStep, base + static_cast<std::uint32_t>(run.first * kPageWidth), base + static_cast<std::uint32_t>(run.end * kPageWidth), pattern);
    if (lower) {
        (run.lowerOnLeft ? left : right) = run.lowerPosition;
        ClampedRows(left, right, run.lowerOnLeft ? run.lowerStep : run.leftStep, run.lowerOnLeft ? run.rightStep : run.lowerStep,
                    base + static_cast<std::uint32_t>(run.end * kPageWidth), base + static_cast<std::uint32_t>(run.lowerEnd * kPageWidth), pattern);
    }
}
void StorePixels(const Pixel* pixels, int count, FrameBuffer page) {
    const Pixel* from = pixels; std::uint32_t left = static_cast<std::uint32_t>(count);
    std::uint8_t* base = page.pixels;
    __asm__ volatile("jecxz 2f\n" "1:\n\t" "lodsw\n\t" "movzwl %%ax, %%ebx\n\t" "lodsw\n\t" "movb %%al, (%[base],%%ebx)\n\t" "loop 1b\n" "2:"
                     : "+S"(from), "+c"(left) : [base] "r"(base), "m"(*(const Pixel(*)[])pixels) : "eax", "ebx", "cc", "memory");
}
double Sine(double a) { double r; __asm__("fsin" : "=t"(r) : "0"(a)); return r; }
double Cosine(double a) { double r; __asm__("fcos" : "=t"(r) : "0"(a)); return r; }
void SineCosine(double a, double& s, double& c) {
    s = Sine(a);
    c = Cosine(a);
}
}
