// The page operations of the platforms whose pages are plain memory (platforms/common/flat_pages.cpp):
// FillPage, CopyPage, DrawSpan and DrawSpans, each writing exactly its bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <vector>

#include "machine.h"
#include "span_rows.h"

namespace tunnel {
namespace {

// A page with guard bytes on both sides, to see that nothing outside it is written.
struct GuardedPage {
    static constexpr int kGuard = 64;
    static constexpr std::uint8_t kGuardValue = 0xA5;
    alignas(4) std::array<std::uint8_t, kPageBytes + 2 * kGuard> bytes;

    explicit GuardedPage(std::uint8_t fill = 0) {
        bytes.fill(kGuardValue);
        std::fill(bytes.begin() + kGuard, bytes.end() - kGuard, fill);
    }
    FrameBuffer page() { return {bytes.data() + kGuard}; }
    std::uint8_t at(int offset) const { return bytes[kGuard + offset]; }
    bool guardsIntact() const {
        auto intact = [](std::uint8_t b) { return b == kGuardValue; };
        return std::all_of(bytes.begin(), bytes.begin() + kGuard, intact) &&
               std::all_of(bytes.end() - kGuard, bytes.end(), intact);
    }
    // Offsets of the page bytes that are not `value`.
    std::vector<int> differing(std::uint8_t value) const {
        std::vector<int> offsets;
        for (int i = 0; i < kPageBytes; ++i) {
            if (at(i) != value) offsets.push_back(i);
        }
        return offsets;
    }
};

TEST(FlatPages, FillPageSetsEveryByteAndNothingElse) {
    for (std::uint8_t colour : {0x00, 0x01, 0x7f, 0xff}) {
        GuardedPage page(static_cast<std::uint8_t>(~colour));
        FillPage(colour, page.page());
        EXPECT_TRUE(page.differing(colour).empty()) << int(colour);
        EXPECT_TRUE(page.guardsIntact());
    }
}

TEST(FlatPages, CopyPageCopiesEveryByteAndLeavesTheSource) {
    GuardedPage source, destination(0xEE);
    for (int i = 0; i < kPageBytes; ++i) source.page().pixels[i] = static_cast<std::uint8_t>(i * 7 + i / 320);
    const auto before = source.bytes;
    CopyPage(source.page(), destination.page());
    EXPECT_TRUE(std::equal(source.bytes.begin() + GuardedPage::kGuard, source.bytes.end() - GuardedPage::kGuard,
                           destination.bytes.begin() + GuardedPage::kGuard));
    EXPECT_EQ(source.bytes, before);
    EXPECT_TRUE(destination.guardsIntact());
}

struct SpanCase {
    int x1, x2, y;
    std::vector<int> written;  // offsets
};

TEST(FlatPages, DrawSpanWritesExactlyItsPixels) {
    std::vector<int> lastRow;
    for (int x = 0; x < 320; ++x) lastRow.push_back(199 * 320 + x);
    const SpanCase cases[] = {
        {17, 17, 3, {3 * 320 + 17}},
        {0, 319, 199, lastRow},
        {5, 7, 0, {5, 6, 7}},
        {11, 10, 50, {}},  // x2 = x1 - 1: an empty span
        {12, 10, 50, {}},  // crossed by two: drawn as empty too
        {319, 0, 100, {}},
    };
    for (const SpanCase& c : cases) {
        GuardedPage page;
        DrawSpan(static_cast<std::int16_t>(c.x1), static_cast<std::int16_t>(c.x2), static_cast<std::int16_t>(c.y), 42,
                 page.page());
        EXPECT_EQ(page.differing(0), c.written) << c.x1 << ".." << c.x2 << " row " << c.y;
        EXPECT_TRUE(page.guardsIntact());
    }
}

// DrawSpans against the row rule of core/span_rows.h drawn span by span with DrawSpan: every
// length from 0 to past a vector's width at every offset of a row's ends, positions off both sides
// and far outside, steps in both directions, crossing edges, the first and the last row.
TEST(FlatPages, DrawSpansDrawsTheSpansOfTheRowRule) {
    std::vector<SpanRun> runs;
    const std::int32_t columns[] = {0, 1, 2, 15, 16, 17, 150, 287, 288, 300, 303, 304, 305, 318, 319};
    const std::int32_t lengths[] = {64, 65, 100, 200, 319, 320};
    // Rows in the page's middle, and the last rows, where bytes past a span's end lie off the page.
    const std::int16_t rows[][2] = {{7, 9}, {197, 200}, {199, 200}, {0, 1}};
    for (const auto& [first, end] : rows) {
        for (std::int32_t x : columns) {
            for (std::int32_t length = -3; length <= 40 + static_cast<int>(std::size(lengths)); ++length) {
                const std::int32_t count = length <= 40 ? length : lengths[length - 41];
                const std::int32_t right = std::min(x + count - 1, 319);
                runs.push_back({x * 4096, right * 4096 + 4095, 0, 0, first, end, 42, right >= 0});
            }
        }
    }
    // Runs whose widest and narrowest spans lie either side of 16 and 32 pixels and of a crossing
    // by one column, on the rows down to the page's last; and runs at random, inside and clipped.
    for (std::int32_t gap : {-2, -1, 0, 14, 15, 16, 30, 31, 32, 33}) {
        for (std::int32_t change : {-4096, -100, 0, 100, 4096}) {
            runs.push_back({250 * 4096, (250 + gap) * 4096 + 2000, -4096, -4096 + change, 180, 200, 7, true});
            runs.push_back({5 * 4096, (5 + gap) * 4096, 2 * 4096, 2 * 4096 + change / 2, 150, 160, 8, true});
        }
    }
    std::uint32_t seed = 12345;
    auto random = [&seed](std::int32_t low, std::int32_t high) {
        seed = seed * 1103515245u + 12345u;
        return low + static_cast<std::int32_t>((seed >> 8) % static_cast<std::uint32_t>(high - low + 1));
    };
    for (int i = 0; i < 3000; ++i) {
        const std::int16_t first = static_cast<std::int16_t>(random(0, 199));
        const std::int16_t end = static_cast<std::int16_t>(random(first, 200));
        const std::int32_t rows = std::max(end - first, 1);
        if (i % 2 == 0) {
            // Inside: both edges go between two positions on the page's columns.
            const std::int32_t l0 = random(0, 320 * 4096 - 1), l1 = random(0, 320 * 4096 - 1);
            const std::int32_t r0 = random(0, 320 * 4096 - 1), r1 = random(0, 320 * 4096 - 1);
            const std::int32_t ls = (l1 - l0) / rows, rs = (r1 - r0) / rows;
            runs.push_back({l0, r0, ls, rs, first, end, static_cast<std::uint8_t>(i), true});
        } else {
            runs.push_back({random(-3000 * 4096, 3000 * 4096), random(-3000 * 4096, 3000 * 4096), random(-40000, 40000),
                            random(-40000, 40000), first, end, static_cast<std::uint8_t>(i), false});
        }
    }
    // Whole triangles in one run: the lower part with its left or right edge switched, inside and
    // clipped, ending on the page's last row or on any other, with an upper part of no rows or one,
    // a lower part of one row or many.
    for (int i = 0; i < 3000; ++i) {
        const std::int16_t first = static_cast<std::int16_t>(random(0, 199));
        const std::int16_t end = static_cast<std::int16_t>(i % 5 == 0 ? first : i % 5 == 1 ? first + 1 : random(first, 200));
        const std::int16_t lowerEnd = static_cast<std::int16_t>(i % 3 == 0 ? 200 : i % 3 == 1 ? end + 1 : random(end, 200));
        if (lowerEnd > 200) continue;
        const bool onLeft = i % 2 == 0;
        const std::int32_t upperRows = std::max(end - first, 1), lowerRows = std::max(lowerEnd - end, 1);
        SpanRun run{};
        if (i % 4 != 3) {
            // Both edges from one top position to their own on the upper part's last row, one edge
            // then starting again from a middle position towards a bottom one, all on the page's
            // columns. Marked inside where every position of the run stays on them.
            constexpr std::int32_t kEnd = 320 * 4096 - 1;
            const std::int32_t top = random(0, kEnd), leftEnd = random(0, kEnd), rightEnd = random(0, kEnd);
            const std::int32_t middle = random(0, kEnd), bottom = random(0, kEnd);
            run = {top, top + random(0, 3) * 4096, (leftEnd - top) / upperRows, (rightEnd - top) / upperRows, first, end,
                   static_cast<std::uint8_t>(i), false, lowerEnd, onLeft, middle, (bottom - middle) / lowerRows};
            bool inside = true;
            std::int32_t l = run.left, r = run.right, leftStep = run.leftStep, rightStep = run.rightStep;
            for (int row = run.first; row < std::max(run.end, run.lowerEnd); ++row) {
                if (row == run.end) {
                    (onLeft ? l : r) = run.lowerPosition;
                    (onLeft ? leftStep : rightStep) = run.lowerStep;
                }
                inside = inside && l >= 0 && l <= kEnd && r >= 0 && r <= kEnd;
                l += leftStep;
                r += rightStep;
            }
            run.inside = inside;
        } else {
            run = {random(-3000 * 4096, 3000 * 4096), random(-3000 * 4096, 3000 * 4096), random(-40000, 40000),
                   random(-40000, 40000), first, end, static_cast<std::uint8_t>(i), false, lowerEnd, onLeft,
                   random(-3000 * 4096, 3000 * 4096), random(-40000, 40000)};
        }
        runs.push_back(run);
    }
    // Fans in from and out to the page's sides, inside and clipped.
    runs.push_back({160 * 4096, 160 * 4096, -3 * 4096 - 77, 2 * 4096 + 5, 0, 200, 9, false});
    runs.push_back({0, 319 * 4096, 1500, -1500, 100, 200, 200, true});
    runs.push_back({-30 * 4096, 350 * 4096, 4096 / 3, -4096 / 3, 0, 60, 1, false});
    runs.push_back({-1, -1, 0, 0, 0, 5, 3, false});                      // truncates to column 0
    runs.push_back({-4096, 100 * 4096, 0, 0, 10, 12, 3, false});         // left off, right on
    runs.push_back({-5 * 4096, -4096, 0, 0, 10, 12, 3, false});          // both left: nothing
    runs.push_back({320 * 4096, 400 * 4096, 0, 0, 10, 12, 3, false});    // both right: nothing
    runs.push_back({40 * 4096, 30 * 4096, 1000, 3000, 50, 80, 77, true});  // crossed, then not
    runs.push_back({INT32_MIN, INT32_MAX, INT32_MAX, INT32_MIN, 0, 200, 5, false});  // wrapping
    for (const SpanRun& run : runs) {
        GuardedPage drawn, expected;
        DrawSpans(run, drawn.page());
        ForEachSpan(run, [&](std::int32_t x1, std::int32_t x2, std::int32_t y) {
            DrawSpan(static_cast<std::int16_t>(x1), static_cast<std::int16_t>(x2), static_cast<std::int16_t>(y),
                     run.colour, expected.page());
        });
        ASSERT_EQ(drawn.bytes, expected.bytes) << "run " << run.left << ", " << run.right << " by " << run.leftStep
                                               << ", " << run.rightStep << " rows " << run.first << ".." << run.end << ".." << run.lowerEnd
                                               << (run.lowerOnLeft ? " left " : " right ") << run.lowerPosition << " by "
                                               << run.lowerStep;
    }
}

}  // namespace
}  // namespace tunnel
