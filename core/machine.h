// Everything the engine needs of the machine it runs on: the seam between the core and a platform.
// A program is linked with exactly one platform layer (a folder under platforms/), which defines
// all of it. These are all the points where a platform varies:
//
//   - every function declared below: the display, the page operations, the heap, the keyboard,
//     the failure line, sine and cosine;
//   - struct Platform, the machine's own state, which the core only passes along;
//   - which of FrameBuffer's two names of a page (frame_buffer.h) it uses: the address where
//     pages are plain memory (platforms/common/), the segment in real mode (platforms/dos/);
//   - RunProgram (programs/programs.h): a program's entry, which sets the platform up and runs
//     the main program;
//   - what the core's build knows of the target: the x87 store of RoundToInt32 (core/arith.h),
//     chosen by the FPU the compiler does its double arithmetic on, and the DOS build's tuning of
//     light.cpp (core/CMakeLists.txt).
//
// Nothing else of the core depends on the machine.
#pragma once

#include <cstdint>

#include "frame_buffer.h"

namespace tunnel {

struct Platform;

inline constexpr std::uint8_t kGraphicsMode = 0x13;  // 320x200, 256 colours
inline constexpr std::uint8_t kTextMode = 0x03;      // 80x25 colour text

// Display. SetVideoMode(kGraphicsMode) makes the screen page visible through the palette;
// SetVideoMode(kTextMode) returns to text.
void SetVideoMode(Platform& platform, std::uint8_t mode);
// Palette entry index shows (red, green, blue), each 0..63.
void SetDacEntry(Platform& platform, std::uint8_t index, std::uint8_t red, std::uint8_t green,
                 std::uint8_t blue);
// Returns at the start of the next display refresh; one that is under way when it is called does
// not count.
void WaitRetrace(Platform& platform);
// The page the display shows.
FrameBuffer ScreenPage(Platform& platform);
// Called once per frame, right after the frame's copy to the screen page: from now on that is the
// picture on the display. A display that scans the screen page out by itself has nothing to do;
// any other takes the picture from the page here.
void ShowScreenPage(Platform& platform);

// Page operations: the only way anything reaches a page's memory. Each leaves every byte it was
// not asked to write as it was; how it stores the ones it writes is the platform's (the flat pages
// of platforms/common/ store a short span with one wide store and put back the bytes after it, the
// DOS pages use string instructions through the page's segment).
//
// FillPage: all 64000 bytes := colour.
void FillPage(std::uint8_t colour, FrameBuffer page);
// CopyPage: destination := source. The two pages are distinct.
void CopyPage(FrameBuffer source, FrameBuffer destination);
// DrawSpan: pixels x1..x2 of row y := colour, left to right. The caller keeps 0 <= x1, x2 <= 319
// and 0 <= y <= 199; x2 < x1 draws nothing.
void DrawSpan(std::int16_t x1, std::int16_t x2, std::int16_t y, std::uint8_t colour, FrameBuffer page);

// A triangle's edge positions are pixels with kSpanFractionBits fraction bits: a position divided
// by kSubpixelScale, truncating toward zero, is a column.
inline constexpr std::int32_t kSpanFractionBits = 12;
inline constexpr std::int32_t kSubpixelScale = 1 << kSpanFractionBits;

// DrawSpans: the spans of a run of rows of one triangle, whose two edges move by a fixed step from
// row to row. On each row first..end-1 the columns are left and right / kSubpixelScale, truncating
// toward zero; where both lie left of column 0, or both right of column 319, nothing is drawn,
// otherwise both are clamped into 0..319 and the span is drawn as DrawSpan draws it. Then left +=
// leftStep and right += rightStep, wrapping around. 0 <= first <= end <= 200.
//
// A run may go on past `end` with one edge switched, a whole triangle in one run: where lowerEnd >
// end (<= 200), rows end..lowerEnd-1 are drawn the same way, the edge on the left (lowerOnLeft) or
// the right side starting again at lowerPosition on row end with the step lowerStep, the other one
// going on as before. Where lowerEnd <= end (as it is left by default) there is no such part.
//
// Where `inside` is set, the caller knows that every position of the run is 0 or more and below 320
// * kSubpixelScale, so that no column needs clamping and each is its position shifted right by
// kSpanFractionBits.
struct SpanRun {
    std::int32_t left, right;          // edge positions on row `first`
    std::int32_t leftStep, rightStep;  // per row
    std::int16_t first, end;
    std::uint8_t colour;
    bool inside;
    std::int16_t lowerEnd{};
    bool lowerOnLeft{};
    std::int32_t lowerPosition{}, lowerStep{};
};
void DrawSpans(const SpanRun& run, FrameBuffer page);
// StorePixels: for each of the count pixels in order, the byte at its offset (0..63999) := its
// colour.
struct Pixel {
    std::uint16_t offset;
    std::uint8_t colour;
};
void StorePixels(const Pixel* pixels, int count, FrameBuffer page);

// Heap: 64000 bytes for the off-screen page, or false when there is no room.
bool TakePageMemory(Platform& platform, FrameBuffer& page);

// Keyboard. KeyAvailable neither waits nor consumes; ReadKeystroke waits for one keystroke and
// consumes exactly that one.
bool KeyAvailable(Platform& platform);
void ReadKeystroke(Platform& platform);

// One line telling the user why the program is ending.
void ReportFailure(Platform& platform, const char* program, const char* reason);

// The machine's floating-point sine and cosine.
double Sine(double angle);
double Cosine(double angle);
// Both of one angle, each the same as Sine's and Cosine's, in one call where the machine shares the
// work between them.
void SineCosine(double angle, double& sine, double& cosine);

}  // namespace tunnel
