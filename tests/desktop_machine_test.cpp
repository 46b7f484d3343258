// The window programs' machine (platforms/desktop/desktop_machine.h), which the SDL and the Windows
// programs share, on a clock of the test's own that a sleep moves on at once: the retraces it
// counts as missed, and the main program run on it beside a stand-in for the window, as a window
// program runs it: its frames through the CRC hook against the reference lists, the frame held for
// the hook's keystrokes, the wakes the window gets, the exit code and the keystrokes left.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "desktop/desktop_machine.h"
#include "desktop/engine_thread.h"
#include "desktop/test_hooks.h"
#include "main_program.h"
#include "machine.h"
#include "programs.h"
#include "tool_run.h"

namespace tunnel {

// Nanoseconds that pass only when the test, or a sleep, says so.
struct TestClock {
    using rep = long long;
    using period = std::nano;
    using duration = std::chrono::nanoseconds;
    using time_point = std::chrono::time_point<TestClock, duration>;
    static constexpr bool is_steady = true;

    static inline std::atomic<long long> nanos{1'000'000'000'000};
    static time_point now() { return time_point(duration(nanos.load())); }
    static void Pass(duration time) { nanos.fetch_add(time.count()); }
};

// A platform of the test's own on the shared machine, as sdl_machine.cpp and windows_machine.cpp
// make theirs: its sleep wakes `lateness` after the deadline.
struct Platform {
    desktop::Machine<TestClock> machine;
    std::chrono::nanoseconds lateness{0};
};

void SetVideoMode(Platform& platform, std::uint8_t mode) { desktop::SetVideoMode(platform.machine, mode); }
void SetDacEntry(Platform& platform, std::uint8_t index, std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
    desktop::SetDacEntry(platform.machine, index, red, green, blue);
}
void WaitRetrace(Platform& platform) {
    desktop::WaitRetrace(platform.machine, [&platform](TestClock::time_point tick) {
        TestClock::nanos.store((tick + platform.lateness).time_since_epoch().count());
    });
}
FrameBuffer ScreenPage(Platform& platform) { return desktop::ScreenPage(platform.machine); }
void ShowScreenPage(Platform& platform) { desktop::ShowScreenPage(platform.machine); }
bool TakePageMemory(Platform& platform, FrameBuffer& page) { return desktop::TakePageMemory(platform.machine, page); }
bool KeyAvailable(Platform& platform) { return desktop::KeyAvailable(platform.machine); }
void ReadKeystroke(Platform& platform) { desktop::ReadKeystroke(platform.machine); }
void ReportFailure(Platform&, const char*, const char*) {}

namespace {

using std::chrono::nanoseconds;
using testing_support::Lines;
using testing_support::ReadFile;
using testing_support::ScratchFolder;
using testing_support::WaitFor;

// A refresh of the mode (1796 / 125875 s), to the nanosecond below.
constexpr nanoseconds kRefresh{14'268'123};

struct Wakes {
    std::atomic<int> posted{0};
    bool accepts = true;

    static bool Post(void* wakes) {
        auto& self = *static_cast<Wakes*>(wakes);
        ++self.posted;
        return self.accepts;
    }
};

TEST(DesktopMachine, CountsTheRetracesTheMainProgramWasTooLateFor) {
    struct Case {
        double work;  // refreshes the frame took after its retrace
        long missed;
    };
    const Case cases[] = {
        {0.0, 0},
        {0.99, 0},  // in time for the next
        {1.0, 1},   // at the next one's start: that one is under way, and missed
        {1.5, 1},
        {3.2, 3},
    };
    for (const Case& c : cases) {
        desktop::EngineLink link;
        link.timing = true;
        Platform platform;
        platform.machine.link = &link;
        platform.lateness = nanoseconds(40'000);
        SetVideoMode(platform, kGraphicsMode);
        const RefreshTime<TestClock> first = TestClock::now();
        // A slow start, before the first retrace waited for, is no miss.
        TestClock::Pass(3 * kRefresh);
        WaitRetrace(platform);
        EXPECT_EQ(platform.machine.retrace, RefreshStart(first, 4));
        TestClock::Pass(nanoseconds(static_cast<long long>(c.work * kRefresh.count())));
        WaitRetrace(platform);
        EXPECT_EQ(platform.machine.retrace, RefreshStart(first, 5 + c.missed)) << c.work;
        EXPECT_EQ(link.missedRetraces.load(), c.missed) << c.work;
        EXPECT_EQ(link.latestWaking.load(), 40'000) << c.work;  // how late the sleep woke
    }
}

TEST(DesktopMachine, WakesTheWindowForTheModeAndForFramesOnlyWhenAskedOnceAtATime) {
    desktop::EngineLink link;
    Wakes wakes;
    link.wake = {Wakes::Post, &wakes};
    Platform platform;
    platform.machine.link = &link;

    SetVideoMode(platform, kGraphicsMode);
    EXPECT_EQ(wakes.posted.load(), 1);
    link.wakePending.store(false);  // the window took it

    // The window looks for frames by itself (SDL's): none wakes it.
    ShowScreenPage(platform);
    EXPECT_EQ(wakes.posted.load(), 1);
    // A capture that wants a look does.
    desktop::ShowScreenPage(platform.machine, [](const std::uint8_t*, const std::uint8_t*, long) { return true; });
    EXPECT_EQ(wakes.posted.load(), 2);
    // One on its way is not sent again, however many frames come.
    link.wantsFrames.store(true);
    ShowScreenPage(platform);
    ShowScreenPage(platform);
    EXPECT_EQ(wakes.posted.load(), 2);
    link.wakePending.store(false);
    ShowScreenPage(platform);
    EXPECT_EQ(wakes.posted.load(), 3);
    // One that could not be sent is sent at the next chance.
    link.wakePending.store(false);
    wakes.accepts = false;
    ShowScreenPage(platform);
    wakes.accepts = true;
    ShowScreenPage(platform);
    EXPECT_EQ(wakes.posted.load(), 5);
    EXPECT_EQ(link.framesDrawn.load(), 7);

    desktop::ShownFrame frame;
    ASSERT_TRUE(link.frames.TakeNewer(frame));
    EXPECT_EQ(frame.number, 7);
}

std::FILE* OpenForWriting(const std::string& path) { return std::fopen(path.c_str(), "w"); }

// The main program on the machine, as a window program runs it, with the hooks the environment
// `variables` sets; window(link) stands in for the window's loop, which must return once the
// engine is done.
template <typename Window>
int RunOnTheMachine(const TunnelConfig& config, const std::vector<std::pair<std::string, std::string>>& variables,
               Window window, desktop::EngineLink& link) {
    static const std::vector<std::pair<std::string, std::string>>* given;
    given = &variables;
    desktop::TestHooks hooks;
    desktop::ReadTestHooks(
        hooks,
        [](const char* name) {
            for (const auto& [variable, value] : *given) {
                if (variable == name) return value;
            }
            return std::string();
        },
        OpenForWriting);
    auto platform = std::make_unique<Platform>();
    desktop::Connect(platform->machine, link, hooks);
    std::string error;
    EXPECT_TRUE(desktop::RunBesideEngine(config, *platform, link, [&] { window(link); }, error)) << error;
    return link.exitCode;
}

void WaitUntilDone(desktop::EngineLink& link) {
    EXPECT_TRUE(WaitFor([&] { return link.engineDone.load(); }));
}

TEST(DesktopMachine, WritesTheCrcOfEveryFrameShownAsTheReferenceListHasIt) {
    for (const TunnelConfig* config : kPrograms) {
        SCOPED_TRACE(config->name);
        const ScratchFolder folder;
        const std::string crcs = folder / "crcs";
        desktop::EngineLink link;
        const int exitCode = RunOnTheMachine(
            *config, {{"TUNNEL_DESKTOP_CRCS", crcs}},
            [](desktop::EngineLink& link) {
                EXPECT_TRUE(WaitFor([&] { return link.framesDrawn.load() >= 600; }));
                link.AddKeystroke();
                WaitUntilDone(link);
            },
            link);
        EXPECT_EQ(exitCode, 0);
        const std::vector<std::string> written = Lines(ReadFile(crcs));
        const std::vector<std::string> reference =
            Lines(ReadFile(std::string(TUNNEL_TEST_DATA) + "/conformance/crc-" + config->name + ".txt"));
        ASSERT_GE(written.size(), 600u);
        ASSERT_GE(reference.size(), 600u);
        for (std::size_t i = 0; i < 600; ++i) ASSERT_EQ(written[i], reference[i]) << "frame " << i + 1;
        // And every frame after, in order.
        EXPECT_EQ(written.back().substr(0, written.back().find(' ')), std::to_string(link.framesDrawn.load()));
    }
}

TEST(DesktopMachine, HoldsTheFrameUntilTheHooksKeystrokesWaitAndLeavesAllButOne) {
    const ScratchFolder folder;
    const std::string crcs = folder / "crcs";
    desktop::EngineLink link;
    const int exitCode = RunOnTheMachine(
        bandtunnel, {{"TUNNEL_DESKTOP_HOLD", "5"}, {"TUNNEL_DESKTOP_HOLD_KEYS", "3"}, {"TUNNEL_DESKTOP_CRCS", crcs}},
        [&crcs](desktop::EngineLink& link) {
            EXPECT_TRUE(WaitFor([&] { return link.framesDrawn.load() == 5; }));
            link.AddKeystroke();
            link.AddKeystroke();
            // Two of three: still held, on frame 5, its CRC written.
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            EXPECT_EQ(link.framesDrawn.load(), 5);
            EXPECT_FALSE(link.engineDone.load());
            EXPECT_EQ(Lines(ReadFile(crcs)).size(), 5u);
            link.AddKeystroke();
            WaitUntilDone(link);
        },
        link);
    // The frame after the hold saw a key waiting, took one and ended the program.
    EXPECT_EQ(exitCode, 0);
    EXPECT_EQ(link.mode.load(), kTextMode);
    EXPECT_EQ(link.framesDrawn.load(), 5);
    EXPECT_EQ(link.keystrokes.load(), 2);
    const std::vector<std::string> written = Lines(ReadFile(crcs));
    const std::vector<std::string> reference =
        Lines(ReadFile(std::string(TUNNEL_TEST_DATA) + "/conformance/crc-bandtunnel.txt"));
    EXPECT_EQ(written, std::vector<std::string>(reference.begin(), reference.begin() + 5));
}

TEST(DesktopMachine, ReadsEachHookFromItsVariableAndTakesOneKeystrokeWhereNoneOrANonsenseIsGiven) {
    const ScratchFolder folder;
    const std::pair<const char*, int> keys[] = {{"", 1}, {"0", 1}, {"-2", 1}, {"x", 1}, {"4", 4}};
    for (auto [value, expected] : keys) {
        const std::vector<std::pair<std::string, std::string>> variables = {
            {"TUNNEL_DESKTOP_HOLD", "150"}, {"TUNNEL_DESKTOP_HOLD_KEYS", value}, {"TUNNEL_DESKTOP_STATS", folder / "stats"}};
        static const std::vector<std::pair<std::string, std::string>>* given;
        given = &variables;
        desktop::TestHooks hooks;
        desktop::ReadTestHooks(
            hooks,
            [](const char* name) {
                for (const auto& [variable, value] : *given) {
                    if (variable == name) return value;
                }
                return std::string();
            },
            OpenForWriting);
        EXPECT_EQ(hooks.holdAfterFrame, 150);
        EXPECT_EQ(hooks.holdKeystrokes, expected) << '"' << value << '"';
        EXPECT_TRUE(hooks.stats.On());
        EXPECT_FALSE(hooks.crcs.On());  // not set: no file
    }
    // A file that cannot be made is no hook.
    desktop::TestHooks hooks;
    desktop::ReadTestHooks(
        hooks,
        [](const char* name) -> std::string { return std::string(name) == "TUNNEL_DESKTOP_CRCS" ? "/nonexistent/crcs" : ""; },
        OpenForWriting);
    EXPECT_FALSE(hooks.crcs.On());
    EXPECT_EQ(hooks.holdAfterFrame, 0);
}

TEST(HookLine, WritesFixedPointFiguresTruncatedWithEveryDecimal) {
    const struct {
        long long value, units;
        int decimals;
        const char* text;
    } cases[] = {
        {1'234'567'891, 1'000'000'000, 6, "x=1.234567"},
        {1'000'000'000, 1'000'000'000, 6, "x=1.000000"},
        {1'000'050, 1'000'000'000, 6, "x=0.001000"},
        {999, 1000, 1, "x=0.9"},
        {-1500, 1000, 1, "x=-1.5"},
        {42, 1, 0, "x=42"},
    };
    for (const auto& c : cases) {
        desktop::HookLine line;
        EXPECT_EQ(line.Fixed("x", c.value, c.units, c.decimals).text, c.text);
    }
    desktop::HookLine line;
    EXPECT_EQ(line.Field("event", "key").Field("n", -3).text, "event=key n=-3");
    EXPECT_EQ(desktop::Hex8(0xdeadbeef), "deadbeef");
    EXPECT_EQ(desktop::Hex8(0xabc), "00000abc");
}

}  // namespace
}  // namespace tunnel
