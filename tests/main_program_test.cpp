// The main program of core/main_program.h on the headless platform: the off-screen page it takes
// (AllocPage), the palette it loads (LoadPalette) and the whole program (RunTunnel): its start-up,
// its frames, its end on a key and when there is no memory for the page.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <deque>
#include <string>
#include <vector>

#include "headless.h"
#include "main_program.h"
#include "machine.h"
#include "programs.h"
#include "tool_run.h"

namespace tunnel {
namespace {

// Runs the start-up helpers and the whole program against a headless Platform that records
// hardware calls, retraces and shown frames, then compares those records with the expected order
// and values. Input is planted beforehand, either in the keyboard queue or through keysAtFrame.
// Each run of RunTunnel needs such a key or a failed allocation, since these are what end it here.
// Hooks on retraces and shown frames sample state that is gone or changed by the time the run
// returns.
TEST(AllocPage, GivesACleanPageFromThePlatformHeap) {
    Platform platform;
    FrameBuffer page;
    ASSERT_TRUE(AllocPage(platform, page));
    ASSERT_EQ(platform.heap.size(), 1u);
    EXPECT_EQ(page.pixels, platform.heap[0].get());
    EXPECT_TRUE(std::all_of(page.pixels, page.pixels + kPageBytes, [](std::uint8_t b) { return b == 0; }));

    platform.failAllocation = true;
    EXPECT_FALSE(AllocPage(platform, page));
}

using Rgb = std::array<int, 3>;

// The palette is flat, three components to an entry: entry 36 is at 108, 109 and 110.
Rgb Entry(const Platform& platform, int index) {
    return {platform.palette[index * 3], platform.palette[index * 3 + 1], platform.palette[index * 3 + 2]};
}

// Every entry is written: the DAC keeps, for an entry left out, what it held before (the BIOS's
// colours once the mode is set), where the headless platform's palette starts black and hides a
// black entry left out. From a DAC that holds a value no entry has (6-bit entries), each
// program's whole palette is the reference one of tests/data/conformance.
TEST(LoadPalette, SetsEveryEntryToTheReferencePalette) {
    for (const TunnelConfig* program : kPrograms) {
        Platform platform;
        platform.palette.fill(0xFF);
        LoadPalette(platform, *program);
        const std::string reference =
            testing_support::ReadFile(std::string(TUNNEL_TEST_DATA) + "/conformance/palette-" + program->name + ".bin");
        ASSERT_EQ(reference.size(), platform.palette.size()) << program->name;
        for (int index = 0; index < 256; ++index) {
            const Rgb expected = {static_cast<unsigned char>(reference[index * 3]),
                                  static_cast<unsigned char>(reference[index * 3 + 1]),
                                  static_cast<unsigned char>(reference[index * 3 + 2])};
            EXPECT_EQ(Entry(platform, index), expected) << program->name << " entry " << index;
        }
    }
}

TEST(LoadPalette, GivesEachProgramsEntries) {
    struct Case {
        const TunnelConfig* program;
        int index;
        Rgb rgb;
    };
    // An index is band * 64 + step, so 164 is step 36 of band 2. The entries at step 63 pin the
    // rounding: 46 is 63 / 2 + 63 / 4 with each term cut down (31 + 15), while 63 * 3 / 4 would
    // give 47. Step 36 gives 27 either way and could not tell them apart.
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
        // Having grey in the loop condition skips the check for the programs whose first band is
        // coloured.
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
    // Filled with a non-zero value so that the clearing at start-up can be seen at all.
    platform.screen.fill(0xEE);
    platform.keyboard.push_back('a');
    bool screenClearedAtFirstRetrace = false;
    // Sampled at the first retrace, because by the end of the run a frame has been copied over the
    // cleared screen.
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
    // The third number in each row dates the call by retraces. The key was waiting before
    // start-up, yet it is read only after retrace 1: the loop looks at the keyboard after showing
    // a frame, so even the shortest run shows one.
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
    // One keystroke is read on the way out, not the whole queue, so the second stays for whoever
    // reads the keyboard next.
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
        // This has to stop the test on a mismatch, as frames.back() below needs at least one kept
        // frame.
        ASSERT_EQ(platform.frames.size(), static_cast<std::size_t>(frame));
        // The last frame is still on the screen after the switch to text mode, so nothing was
        // drawn after it.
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
    EXPECT_EQ(RunTunnel(pulsetunnel, platform, state), kExitOutOfMemory);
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
        // The hook runs after the frame has advanced the spin, so spins[0] is already one step and
        // spins[49] is fifty.
        platform.onFrameShown = [&](const Platform&) { spins.push_back(state.spin); };
        platform.keysAtFrame.emplace(50, 'x');
        RunTunnel(*program, platform, state);
        ASSERT_EQ(spins.size(), 50u);
        // A program without spin must stay at exactly 0, which a step of 0 checks with the same
        // code.
        const double step = program->hasSpin ? program->spinStep : 0.0;
        EXPECT_NEAR(spins[49], 50 * step, 1e-12) << program->name;  // twintunnel: frame 51 drawn at 1.0
        double sum = 0;
        // Compared exactly, so the sum has to be built in the same way as the program's: i * step
        // can differ from i additions in the last bits, which is why the check against 50 * step
        // above allows a tolerance. The macro evaluates its argument once, so sum grows by one
        // step per frame.
        for (double spin : spins) EXPECT_EQ(spin, sum += step);  // by repeated addition
    }
}

}  // namespace
}  // namespace tunnel
