// The rows of a SpanRun (machine.h) one by one: the rule by which a page's DrawSpans draws a run,
// for the platforms that draw it in C++ and for tests.
#pragma once

#include <cstdint>

#include "arith.h"
#include "machine.h"

namespace tunnel {

inline constexpr std::int32_t kSpanFractionBits = 12;  // of SpanRun's positions: kSubpixelScale = 4096

// Calls span(x1, x2, row) for every row of the run that draws something other than nothing for
// both ends off one side: 0 <= x1, x2 <= 319; x2 < x1 where the truncated edges cross.
//
// `divisor` turns a position into its column: the constant 1 << kSpanFractionBits, whose division
// compiles to shifts, unless a caller gives the same value at run time to have each row divide
// (the straightforward frame of bench/plain_frame.cpp, the benchmark's yardstick).
template <typename Span>
inline void ForEachSpan(const SpanRun& run, Span span, std::int32_t divisor = 1 << kSpanFractionBits) {
    constexpr std::int32_t kLastColumn = kPageWidth - 1;
    std::int32_t left = run.left;
    std::int32_t right = run.right;
    for (std::int32_t row = run.first; row < run.end; ++row) {
        // Truncating toward zero.
        const std::int32_t l = left / divisor;
        const std::int32_t r = right / divisor;
        if (!((l < 0 && r < 0) || (l > kLastColumn && r > kLastColumn))) {
            span(l < 0 ? 0 : l > kLastColumn ? kLastColumn : l, r < 0 ? 0 : r > kLastColumn ? kLastColumn : r, row);
        }
        left = WrapAdd(left, run.leftStep);
        right = WrapAdd(right, run.rightStep);
    }
}

}  // namespace tunnel
