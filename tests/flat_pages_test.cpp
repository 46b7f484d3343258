// The page operations of the platforms whose pages are plain memory (platforms/common/flat_pages.cpp):
// FillPage, CopyPage, DrawSpan and DrawSpans, each writing exactly its bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "machine.h"
#include "span_rows.h"
#include "span_runs.h"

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

// DrawSpans against the row rule of core/span_rows.h drawn span by span with DrawSpan, over the runs
// of tests/span_runs.h.
TEST(FlatPages, DrawSpansDrawsTheSpansOfTheRowRule) {
    std::vector<SpanRun> runs;
    span_runs::ForEach([&](const SpanRun& run) { runs.push_back(run); });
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
