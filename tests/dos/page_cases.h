// The cases by which the DOS page operations (platforms/dos/segmented_pages.cpp, in DOSBox) and
// their flat twin (platforms/dos/flat_dos_pages.cpp, natively) are held to the same pages: each
// case draws on a page through `ops`, then `checked(page, what, first, last)` takes the page's
// CRC-32. The same cases in the same order for both, so that the n-th CRC of one is the n-th of the
// other; written for a freestanding build, one case at a time.
#pragma once

#include <cstdint>

#include "machine.h"
#include "page.h"
#include "span_runs.h"

namespace tunnel::page_cases {

// What a case drew: a fill, a copy, spans, pixels, or the runs first..last of span_runs::ForEach.
enum class What { Fill, Copy, Spans, Pixels, Runs };

// Runs drawn on one page before it is checked: enough that a check costs little beside them, few
// enough that one run seldom covers the fault of another.
inline constexpr int kRunsPerCheck = 16;

// `ops` has the five page operations of machine.h as members of the same names and arguments;
// `page` and `other` are two pages of the machine.
template <typename Ops, typename Checked>
void ForEach(Ops& ops, FrameBuffer page, FrameBuffer other, Checked checked) {
    constexpr std::uint8_t kColours[] = {0x00, 0x5a, 0xff};
    for (std::uint8_t colour : kColours) {
        ops.FillPage(colour, page);
        checked(page, What::Fill, 0, 0);
    }

    // Every row a colour of its own, copied whole to the other page.
    for (std::int16_t y = 0; y < kPageHeight; ++y) {
        ops.DrawSpan(0, kPageWidth - 1, y, static_cast<std::uint8_t>(y * 3 + 1), page);
    }
    ops.FillPage(0x33, other);
    ops.CopyPage(page, other);
    checked(other, What::Copy, 0, 0);

    // Spans of every length from none to a whole row, at the page's ends and crossed.
    ops.FillPage(0, page);
    struct Span {
        std::int16_t x1, x2, y;
    };
    constexpr Span kSpans[] = {{17, 17, 3}, {0, 319, 199}, {5, 7, 0},    {11, 10, 50},  {12, 10, 51},
                               {319, 0, 100}, {0, 0, 1},   {319, 319, 2}, {1, 318, 198}, {300, 319, 150}};
    std::uint8_t colour = 1;
    for (const Span& span : kSpans) ops.DrawSpan(span.x1, span.x2, span.y, colour++, page);
    for (std::int16_t length = 0; length <= 40; ++length) {
        ops.DrawSpan(static_cast<std::int16_t>(100 - length), 100, static_cast<std::int16_t>(10 + length), colour++, page);
    }
    checked(page, What::Spans, 0, 0);

    // Pixels at the page's first and last bytes and all over it, some stored twice: the later one
    // stays.
    ops.FillPage(0, page);
    Pixel pixels[64];
    int count = 0;
    pixels[count++] = {0, 9};
    pixels[count++] = {kPageBytes - 1, 10};
    for (std::uint16_t i = 0; count < 62; ++i) {
        pixels[count++] = {static_cast<std::uint16_t>((i * 7919u) % kPageBytes), static_cast<std::uint8_t>(20 + i)};
    }
    pixels[count++] = {0, 11};
    pixels[count++] = {kPageBytes - 1, 12};
    ops.StorePixels(pixels, count, page);
    checked(page, What::Pixels, 0, 0);

    // The runs, each of a colour of its own on its page.
    long index = 0;
    long first = 0;
    span_runs::ForEach([&](SpanRun run) {
        if (index == first) ops.FillPage(0, page);
        run.colour = static_cast<std::uint8_t>(1 + (index - first) * 15);
        ops.DrawSpans(run, page);
        if (++index - first == kRunsPerCheck) {
            checked(page, What::Runs, first, index - 1);
            first = index;
        }
    });
    if (index > first) checked(page, What::Runs, first, index - 1);
}

}  // namespace tunnel::page_cases
