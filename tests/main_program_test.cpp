// The page operations, the palette and the main program, on the headless platform.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstring>
#include <vector>

#include "headless.h"
#include "main_program.h"
#include "machine.h"
#include "programs.h"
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

TEST(Pages, AllocPageGivesACleanPageFromThePlatformHeap) {
    Platform platform;
    FrameBuffer page;
    ASSERT_TRUE(AllocPage(platform, page));
    ASSERT_EQ(platform.heap.size(), 1u);
    EXPECT_EQ(page.pixels, platform.heap[0].get());
    EXPECT_TRUE(std::all_of(page.pixels, page.pixels + kPageBytes, [](std::uint8_t b) { return b == 0; }));

    platform.failAllocation = true;
    EXPECT_FALSE(AllocPage(platform, page));
}

TEST(Pages, FillPageSetsEveryByteAndNothingElse) {
    for (std::uint8_t colour : {0x00, 0x01, 0x7f, 0xff}) {
        GuardedPage page(static_cast<std::uint8_t>(~colour));
        FillPage(colour, page.page());
        EXPECT_TRUE(page.differing(colour).empty()) << int(colour);
        EXPECT_TRUE(page.guardsIntact());
    }
}

TEST(Pages, CopyPageCopiesEveryByteAndLeavesTheSource) {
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

TEST(Pages, DrawSpanWritesExactlyItsPixels) {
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

// A page's DrawSpans against the rule of span_rows.h drawn span by span with DrawSpan: every
// length from 0 to past a vector's width at every offset of a row's ends, positions off both sides
// and far outside, steps in both directions, crossing edges, the first and the last row.
TEST(Pages, DrawSpansDrawsTheSpansOfItsRule) {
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
                                               << ", " << run.rightStep << " rows " << run.first << ".." << run.end;
    }
}

// The outer shell takes the inner one's sine and cosine of each corner, negating the sine: exact
// only where the machine's sine is odd and its cosine even, bit for bit.
TEST(SineCosine, SineIsOddAndCosineEvenBitForBit) {
    std::uint64_t seed = 88172645463325252u;
    for (int i = 0; i < 200000; ++i) {
        seed ^= seed << 13;
        seed ^= seed >> 7;
        seed ^= seed << 17;
        const double angle = static_cast<double>(seed >> 11) * 0x1p-53 * (i % 2 ? 1e5 : 10.0);
        ASSERT_EQ(Sine(-angle), -Sine(angle)) << angle;
        ASSERT_EQ(Cosine(-angle), Cosine(angle)) << angle;
        ASSERT_EQ(std::signbit(Sine(-angle)), !std::signbit(Sine(angle))) << angle;
    }
}

// The rings take each corner's two values from SineCosine and the path its values from Sine and
// Cosine: they must agree bit for bit, also at 0, -0 and the largest angles.
TEST(SineCosine, GivesSineAndCosineBitForBit) {
    std::uint64_t seed = 88172645463325252u;
    for (int i = 0; i < 200000; ++i) {
        seed ^= seed << 13;
        seed ^= seed >> 7;
        seed ^= seed << 17;
        double angle = static_cast<double>(seed >> 11) * 0x1p-53 * (i % 2 ? 1e7 : 10.0) * (seed & 4 ? -1 : 1);
        if (i < 4) angle = std::array<double, 4>{0.0, -0.0, 1e300, -0x1p-1060}[i];
        double sine, cosine;
        SineCosine(angle, sine, cosine);
        const double expectedSine = Sine(angle);
        const double expectedCosine = Cosine(angle);
        ASSERT_EQ(std::memcmp(&sine, &expectedSine, sizeof sine), 0) << angle;
        ASSERT_EQ(std::memcmp(&cosine, &expectedCosine, sizeof cosine), 0) << angle;
    }
}

using Rgb = std::array<int, 3>;

Rgb Entry(const Platform& platform, int index) {
    return {platform.palette[index * 3], platform.palette[index * 3 + 1], platform.palette[index * 3 + 2]};
}

TEST(Palette, IsWrittenBandByBandForEachStep) {
    Platform platform;
    LoadPalette(platform, glowtunnel);
    ASSERT_EQ(platform.calls.size(), 256u);
    for (int n = 0; n < 256; ++n) EXPECT_EQ(platform.calls[n].value, (n % 4) * 64 + n / 4);
}

TEST(Palette, Entries) {
    struct Case {
        const TunnelConfig* program;
        int index;
        Rgb rgb;
    };
    const Case cases[] = {
        {&glowtunnel, 36, {9, 36, 27}},      {&glowtunnel, 100, {36, 27, 9}},    {&glowtunnel, 164, {27, 36, 36}},
        {&glowtunnel, 228, {36, 27, 36}},    {&twintunnel, 63, {15, 63, 46}},    {&twintunnel, 127, {63, 46, 15}},
        {&twintunnel, 191, {46, 63, 63}},    {&twintunnel, 255, {63, 46, 63}},   {&pulsetunnel, 127, {63, 63, 46}},
        {&bandtunnel, 63, {63, 63, 63}},     {&checkertunnel, 164, {36, 36, 27}}, {&checkertunnel, 63, {46, 63, 15}},
        {&checkertunnel, 127, {15, 46, 63}}, {&checkertunnel, 191, {63, 63, 46}},
    };
    for (const Case& c : cases) {
        Platform platform;
        LoadPalette(platform, *c.program);
        EXPECT_EQ(Entry(platform, c.index), c.rgb) << c.program->name << " entry " << c.index;
    }
    for (const TunnelConfig* program : kPrograms) {
        Platform platform;
        LoadPalette(platform, *program);
        for (int base : {0, 64, 128, 192}) EXPECT_EQ(Entry(platform, base), (Rgb{0, 0, 0})) << program->name;
        const bool grey = program == &pulsetunnel || program == &bandtunnel;
        for (int i = 0; grey && i < 64; ++i) EXPECT_EQ(Entry(platform, i), (Rgb{i, i, i}));
    }
}

using Kind = Platform::CallKind;

// The calls other than palette writes, as (kind, value, retraces before it).
std::vector<std::array<int, 3>> CallsBesidesPalette(const Platform& platform) {
    std::vector<std::array<int, 3>> calls;
    for (const Platform::Call& call : platform.calls) {
        if (call.kind != Kind::SetDacEntry) calls.push_back({int(call.kind), call.value, int(call.retraces)});
    }
    return calls;
}

TEST(MainProgram, StartsUpInOrderAndEndsOnAKeyWaitingBeforeStartUp) {
    Platform platform;
    platform.screen.fill(0xEE);
    platform.keyboard.push_back('a');
    bool screenClearedAtFirstRetrace = false;
    platform.onRetrace = [&](const Platform& p) {
        if (p.retraces == 1) {
            screenClearedAtFirstRetrace = std::all_of(p.screen.begin(), p.screen.end(), [](auto b) { return b == 0; });
        }
    };
    TunnelState state{};
    EXPECT_EQ(RunTunnel(glowtunnel, platform, state), 0);

    // Mode 13h, the whole palette, the page; one frame; the keystroke read, then text mode.
    ASSERT_EQ(platform.calls.size(), 1u + 256 + 3);
    EXPECT_EQ(platform.calls[0].kind, Kind::SetVideoMode);
    for (int n = 1; n <= 256; ++n) EXPECT_EQ(platform.calls[n].kind, Kind::SetDacEntry);
    EXPECT_EQ(CallsBesidesPalette(platform), (std::vector<std::array<int, 3>>{{int(Kind::SetVideoMode), 0x13, 0},
                                                                             {int(Kind::TakePageMemory), 1, 0},
                                                                             {int(Kind::ReadKeystroke), 'a', 1},
                                                                             {int(Kind::SetVideoMode), 0x03, 1}}));
    EXPECT_TRUE(screenClearedAtFirstRetrace);
    EXPECT_EQ(platform.framesShown, 1);
    EXPECT_EQ(platform.mode, 0x03);
    EXPECT_TRUE(platform.keyboard.empty());
    EXPECT_TRUE(platform.failure.empty());
}

TEST(MainProgram, TwoKeysConsumeOneAndLeaveTheOther) {
    Platform platform;
    platform.keyboard = {'a', 'b'};
    TunnelState state{};
    EXPECT_EQ(RunTunnel(checkertunnel, platform, state), 0);
    EXPECT_EQ(platform.framesShown, 1);
    EXPECT_EQ(platform.keyboard, (std::deque<int>{'b'}));
}

TEST(MainProgram, AKeyDuringAFrameEndsTheLoopAfterThatFrameIsShown) {
    for (long frame : {1L, 2L, 33L, 200L}) {
        Platform platform;
        platform.keysAtFrame.emplace(frame, 'x');
        platform.keepFrames = true;
        TunnelState state{};
        EXPECT_EQ(RunTunnel(bandtunnel, platform, state), 0);
        EXPECT_EQ(platform.framesShown, frame);
        EXPECT_EQ(platform.retraces, frame);
        ASSERT_EQ(platform.frames.size(), static_cast<std::size_t>(frame));
        EXPECT_TRUE(std::equal(platform.screen.begin(), platform.screen.end(), platform.frames.back().begin()));
        EXPECT_TRUE(platform.keyboard.empty());
        EXPECT_EQ(ModeSwitches(platform), (std::vector<int>{0x13, 0x03}));
    }
}

TEST(MainProgram, EndsWith203WhenThePageCannotBeAllocated) {
    Platform platform;
    platform.failAllocation = true;
    platform.keyboard.push_back('a');
    TunnelState state{};
    EXPECT_EQ(RunTunnel(pulsetunnel, platform, state), 203);
    EXPECT_EQ(platform.failure, "pulsetunnel: not enough memory for the off-screen page");
    EXPECT_EQ(ModeSwitches(platform), (std::vector<int>{0x13}));  // the display stays in mode 13h
    EXPECT_EQ(platform.mode, 0x13);
    EXPECT_EQ(Entry(platform, 127), (Rgb{63, 63, 46}));  // with the palette loaded
    EXPECT_EQ(platform.framesShown, 0);
    EXPECT_EQ(platform.keyboard.size(), 1u);
}

TEST(MainProgram, SpinGrowsByItsStepPerFrame) {
    for (const TunnelConfig* program : kPrograms) {
        Platform platform;
        TunnelState state{};
        std::vector<double> spins;  // seen by frames 2, 3, ...
        platform.onFrameShown = [&](const Platform&) { spins.push_back(state.spin); };
        platform.keysAtFrame.emplace(50, 'x');
        RunTunnel(*program, platform, state);
        ASSERT_EQ(spins.size(), 50u);
        const double step = program->hasSpin ? program->spinStep : 0.0;
        EXPECT_NEAR(spins[49], 50 * step, 1e-12) << program->name;  // twintunnel: frame 51 drawn at 1.0
        double sum = 0;
        for (double spin : spins) EXPECT_EQ(spin, sum += step);  // by repeated addition
    }
}

}  // namespace
}  // namespace tunnel
