// The runs of rows by which the page operations' DrawSpans is checked against the row rule of
// core/span_rows.h: every length from 0 to past a vector's width at every offset of a row's ends,
// positions off both sides and far outside, steps in both directions, crossing edges, the first and
// the last row, whole triangles in one run. The same runs, in the same order, for the flat pages
// (tests/flat_pages_test.cpp) and for the DOS page operations and their flat twin
// (tests/dos/page_check.cpp), so it is written for a freestanding build: one run at a time, no
// library.
#pragma once

#include <cstdint>

#include "machine.h"
#include "page.h"

namespace tunnel::span_runs {

namespace detail {

constexpr std::int32_t Least(std::int32_t a, std::int32_t b) { return a < b ? a : b; }
constexpr std::int32_t Most(std::int32_t a, std::int32_t b) { return a > b ? a : b; }

}  // namespace detail

// Calls visit(run) for each run.
template <typename Visit>
void ForEach(Visit visit) {
    using detail::Least;
    using detail::Most;
    constexpr std::int32_t k = kSubpixelScale;  // one column
    constexpr std::int32_t kLastColumn = kPageWidth - 1;
    constexpr std::int32_t columns[] = {0, 1, 2, 15, 16, 17, 150, 287, 288, 300, 303, 304, 305, 318, 319};
    constexpr std::int32_t lengths[] = {64, 65, 100, 200, 319, 320};
    constexpr int kLengths = sizeof lengths / sizeof lengths[0];
    // Rows in the page's middle, and the last rows, where bytes past a span's end lie off the page.
    constexpr std::int16_t rows[][2] = {{7, 9}, {197, 200}, {199, 200}, {0, 1}};
    for (const auto& [first, end] : rows) {
        for (std::int32_t x : columns) {
            for (std::int32_t length = -3; length <= 40 + kLengths; ++length) {
                const std::int32_t count = length <= 40 ? length : lengths[length - 41];
                const std::int32_t right = Least(x + count - 1, kLastColumn);
                visit(SpanRun{x * k, right * k + k - 1, 0, 0, first, end, 42, right >= 0});
            }
        }
    }
    // Runs whose widest and narrowest spans lie either side of 16 and 32 pixels and of a crossing
    // by one column, on the rows down to the page's last; and runs at random, inside and clipped.
    constexpr std::int32_t gaps[] = {-2, -1, 0, 14, 15, 16, 30, 31, 32, 33};
    constexpr std::int32_t changes[] = {-k, -100, 0, 100, k};
    for (std::int32_t gap : gaps) {
        for (std::int32_t change : changes) {
            visit(SpanRun{250 * k, (250 + gap) * k + 2000, -k, -k + change, 180, 200, 7, true});
            visit(SpanRun{5 * k, (5 + gap) * k, 2 * k, 2 * k + change / 2, 150, 160, 8, true});
        }
    }
    std::uint32_t seed = 12345;
    auto random = [&seed](std::int32_t low, std::int32_t high) {
        seed = seed * 1103515245u + 12345u;
        return low + static_cast<std::int32_t>((seed >> 8) % static_cast<std::uint32_t>(high - low + 1));
    };
    constexpr std::int32_t kLastPosition = kPageWidth * k - 1;
    for (int i = 0; i < 3000; ++i) {
        const std::int16_t first = static_cast<std::int16_t>(random(0, kPageHeight - 1));
        const std::int16_t end = static_cast<std::int16_t>(random(first, kPageHeight));
        const std::int32_t rowCount = Most(end - first, 1);
        if (i % 2 == 0) {
            // Inside: both edges go between two positions on the page's columns.
            const std::int32_t l0 = random(0, kLastPosition), l1 = random(0, kLastPosition);
            const std::int32_t r0 = random(0, kLastPosition), r1 = random(0, kLastPosition);
            const std::int32_t ls = (l1 - l0) / rowCount, rs = (r1 - r0) / rowCount;
            visit(SpanRun{l0, r0, ls, rs, first, end, static_cast<std::uint8_t>(i), true});
        } else {
            visit(SpanRun{random(-3000 * k, 3000 * k), random(-3000 * k, 3000 * k), random(-40000, 40000),
                          random(-40000, 40000), first, end, static_cast<std::uint8_t>(i), false});
        }
    }
    // Whole triangles in one run: the lower part with its left or right edge switched, inside and
    // clipped, ending on the page's last row or on any other, with an upper part of no rows or one,
    // a lower part of one row or many.
    for (int i = 0; i < 3000; ++i) {
        const std::int16_t first = static_cast<std::int16_t>(random(0, kPageHeight - 1));
        const std::int16_t end =
            static_cast<std::int16_t>(i % 5 == 0 ? first : i % 5 == 1 ? first + 1 : random(first, kPageHeight));
        const std::int16_t lowerEnd =
            static_cast<std::int16_t>(i % 3 == 0 ? kPageHeight : i % 3 == 1 ? end + 1 : random(end, kPageHeight));
        if (lowerEnd > kPageHeight) continue;
        const bool onLeft = i % 2 == 0;
        const std::int32_t upperRows = Most(end - first, 1), lowerRows = Most(lowerEnd - end, 1);
        SpanRun run{};
        if (i % 4 != 3) {
            // Both edges from one top position to their own on the upper part's last row, one edge
            // then starting again from a middle position towards a bottom one, all on the page's
            // columns. Marked inside where every position of the run stays on them.
            const std::int32_t top = random(0, kLastPosition), leftEnd = random(0, kLastPosition);
            const std::int32_t rightEnd = random(0, kLastPosition);
            const std::int32_t middle = random(0, kLastPosition), bottom = random(0, kLastPosition);
            run = {top, top + random(0, 3) * k, (leftEnd - top) / upperRows, (rightEnd - top) / upperRows, first, end,
                   static_cast<std::uint8_t>(i), false, lowerEnd, onLeft, middle, (bottom - middle) / lowerRows};
            bool inside = true;
            std::int32_t l = run.left, r = run.right, leftStep = run.leftStep, rightStep = run.rightStep;
            for (int row = run.first; row < Most(run.end, run.lowerEnd); ++row) {
                if (row == run.end) {
                    (onLeft ? l : r) = run.lowerPosition;
                    (onLeft ? leftStep : rightStep) = run.lowerStep;
                }
                inside = inside && l >= 0 && l <= kLastPosition && r >= 0 && r <= kLastPosition;
                l += leftStep;
                r += rightStep;
            }
            run.inside = inside;
        } else {
            run = {random(-3000 * k, 3000 * k), random(-3000 * k, 3000 * k), random(-40000, 40000),
                   random(-40000, 40000), first, end, static_cast<std::uint8_t>(i), false, lowerEnd, onLeft,
                   random(-3000 * k, 3000 * k), random(-40000, 40000)};
        }
        visit(run);
    }
    // Fans in from and out to the page's sides, inside and clipped.
    visit(SpanRun{160 * k, 160 * k, -3 * k - 77, 2 * k + 5, 0, 200, 9, false});
    visit(SpanRun{0, kLastColumn * k, 1500, -1500, 100, 200, 200, true});
    visit(SpanRun{-30 * k, 350 * k, k / 3, -k / 3, 0, 60, 1, false});
    visit(SpanRun{-1, -1, 0, 0, 0, 5, 3, false});                    // truncates to column 0
    visit(SpanRun{-k, 100 * k, 0, 0, 10, 12, 3, false});             // left off, right on
    visit(SpanRun{-5 * k, -k, 0, 0, 10, 12, 3, false});              // both left: nothing
    visit(SpanRun{kPageWidth * k, 400 * k, 0, 0, 10, 12, 3, false});  // both right: nothing
    visit(SpanRun{40 * k, 30 * k, 1000, 3000, 50, 80, 77, true});     // crossed, then not
    visit(SpanRun{INT32_MIN, INT32_MAX, INT32_MAX, INT32_MIN, 0, 200, 5, false});  // wrapping
}

}  // namespace tunnel::span_runs
