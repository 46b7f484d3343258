// The rows of a SpanRun (machine.h) one by one: the rule by which a page's DrawSpans draws a run,
// for the platforms that draw it in C++ and for tests.
#pragma once

#include <cstdint>

#include "arith.h"
#include "machine.h"
#include "page.h"

namespace tunnel {

// Calls span(x1, x2, row) for every row first..end-1 that draws something other than nothing for
// both ends off one side, the edges at left and right on row `first`: 0 <= x1, x2 <= 319; x2 < x1
// where the truncated edges cross.
//
// `divisor` turns a position into its column: the constant kSubpixelScale, whose division
// compiles to shifts, unless a caller gives the same value at run time to have each row divide
// (the straightforward frame of reference/plain_frame.cpp, the benchmark's yardstick).
template <typename Span>
inline void ForEachSpanOfRows(std::int32_t left, std::int32_t right, std::int32_t leftStep, std::int32_t rightStep,
                              std::int32_t first, std::int32_t end, Span& span, std::int32_t divisor) {
    constexpr std::int32_t kLastColumn = kPageWidth - 1;
    for (std::int32_t row = first; row < end; ++row) {
        // Truncating toward zero.
        const std::int32_t l = left / divisor;
        const std::int32_t r = right / divisor;
        if (!((l < 0 && r < 0) || (l > kLastColumn && r > kLastColumn))) {
            span(l < 0 ? 0 : l > kLastColumn ? kLastColumn : l, r < 0 ? 0 : r > kLastColumn ? kLastColumn : r, row);
        }
        left = WrapAdd(left, leftStep);
        right = WrapAdd(right, rightStep);
    }
}

// The same for every row of a run: rows first..end-1, then its lower part, if it has one, with the
// one edge started again on row end.
template <typename Span>
inline void ForEachSpan(const SpanRun& run, Span span, std::int32_t divisor = kSubpixelScale) {
    ForEachSpanOfRows(run.left, run.right, run.leftStep, run.rightStep, run.first, run.end, span, divisor);
    if (run.lowerEnd <= run.end) return;
    const std::int32_t rows = run.end - run.first;
    std::int32_t left = WrapAdd(run.left, WrapMul(rows, run.leftStep)), leftStep = run.leftStep;
    std::int32_t right = WrapAdd(run.right, WrapMul(rows, run.rightStep)), rightStep = run.rightStep;
    (run.lowerOnLeft ? left : right) = run.lowerPosition;
    (run.lowerOnLeft ? leftStep : rightStep) = run.lowerStep;
    ForEachSpanOfRows(left, right, leftStep, rightStep, run.end, run.lowerEnd, span, divisor);
}

}  // namespace tunnel
