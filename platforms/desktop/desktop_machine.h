// The machine of core/machine.h as the window programs (platforms/sdl, platforms/windows) define
// it, once for both: the main program runs on a thread of its own (engine_thread.h) beside the
// window's, and talks to it through an EngineLink.
//
// The retrace is a clock ticking at the mode's 70.086 Hz on absolute deadlines (refresh_clock.h):
// WaitRetrace sleeps until the next tick. ShowScreenPage leaves each frame shown in the mailbox for
// the window, with the time of its retrace, and offers it to the test hooks (test_hooks.h).
//
// Each back end's Platform holds a Machine on its own clock, and its <back end>_machine.cpp hands
// the core's calls to the functions here, adding only what its system makes different: the clock
// and its absolute sleep, what else takes a frame (SDL's video), where the failure line goes. How
// the window is woken is the link's (EngineLink::wake). Every function here is the engine thread's.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <new>

#include "common/crc32.h"
#include "engine_link.h"
#include "hook_file.h"
#include "machine.h"
#include "page.h"
#include "refresh_clock.h"
#include "test_hooks.h"
#include "vga_mode.h"

namespace tunnel::desktop {

// Clock: a clock whose now() is a time_point of nanoseconds (std::chrono::steady_clock, QpcClock).
template <typename Clock>
struct Machine {
    EngineLink* link = nullptr;
    alignas(4) std::uint8_t screen[kPageBytes] = {};
    std::uint8_t palette[kPaletteBytes] = {};  // the DAC: 6-bit red, green, blue
    std::unique_ptr<std::uint8_t[]> offscreen;
    long framesShown = 0;
    RefreshTime<Clock> firstRefresh;
    RefreshTime<Clock> retrace;  // when the latest retrace began
    long long lastRetrace = 0;   // its number from the mode's first (the measuring hook's)

    // The test hooks': the frame after which to wait for keystrokes (0: none) and how many; where
    // every frame's CRC-32 goes (null, or a file not open: nowhere).
    long holdAfterFrame = 0;
    int holdKeystrokes = 1;
    HookFile* crcs = nullptr;
};

template <typename Duration>
long long Nanoseconds(Duration duration) {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(duration).count();
}

// The machine on `link`, with the hooks the environment set.
template <typename Clock>
void Connect(Machine<Clock>& machine, EngineLink& link, TestHooks& hooks) {
    machine.link = &link;
    link.timing = hooks.stats.On();
    machine.holdAfterFrame = hooks.holdAfterFrame;
    machine.holdKeystrokes = hooks.holdKeystrokes;
    machine.crcs = &hooks.crcs;
}

template <typename Clock>
void SetVideoMode(Machine<Clock>& machine, std::uint8_t mode) {
    EngineLink& link = *machine.link;
    if (mode == kGraphicsMode) {
        machine.firstRefresh = Clock::now();
        link.firstRefreshNanos.store(Nanoseconds(machine.firstRefresh.time_since_epoch()));
    }
    link.mode.store(mode);
    link.Wake();
}

template <typename Clock>
void SetDacEntry(Machine<Clock>& machine, std::uint8_t index, std::uint8_t red, std::uint8_t green,
                 std::uint8_t blue) {
    std::uint8_t* entry = machine.palette + 3 * index;
    entry[0] = red & 63;
    entry[1] = green & 63;
    entry[2] = blue & 63;
}

// sleepUntil(deadline): the back end's sleep until its clock reaches the deadline, never returning
// before; so the next call's tick is a later one, and no refresh is waited for twice.
template <typename Clock, typename SleepUntil>
void WaitRetrace(Machine<Clock>& machine, SleepUntil sleepUntil) {
    const RefreshTime<Clock> tick = NextRefresh(machine.firstRefresh, RefreshTime<Clock>(Clock::now()));
    sleepUntil(tick);
    machine.retrace = tick;
    EngineLink& link = *machine.link;
    if (!link.timing) return;
    EngineLink::KeepLongest(link.latestWaking, Nanoseconds(Clock::now() - tick));
    // A retrace the main program was too late for: the one before this tick was not waited for.
    const long long index = RefreshAt(machine.firstRefresh, tick);
    if (machine.lastRetrace > 0 && index > machine.lastRetrace + 1) {
        link.missedRetraces.fetch_add(static_cast<long>(index - machine.lastRetrace - 1), std::memory_order_relaxed);
    }
    machine.lastRetrace = index;
}

template <typename Clock>
FrameBuffer ScreenPage(Machine<Clock>& machine) {
    return {machine.screen};
}

// offer(page, palette, number): the back end's other taker of each frame shown (SDL's video), on
// the engine's thread, never waiting; true when the window should look at it soon.
template <typename Clock, typename Offer>
void ShowScreenPage(Machine<Clock>& machine, Offer offer) {
    EngineLink& link = *machine.link;
    ++machine.framesShown;
    const auto start = link.timing ? Clock::now() : typename Clock::time_point{};
    link.frames.Publish(machine.screen, machine.palette, machine.framesShown);
    const bool look = offer(machine.screen, machine.palette, machine.framesShown);
    if (link.timing) link.NoteHandOver(Nanoseconds(Clock::now() - start));
    link.newestFrameNanos.store(Nanoseconds(machine.retrace.time_since_epoch()));
    link.framesDrawn.store(machine.framesShown);
    if (look || link.wantsFrames.load()) link.Wake();
    if (machine.crcs && machine.crcs->On()) {
        // As the reference lists have it: "<frame> <crc>".
        machine.crcs->Write(std::to_string(machine.framesShown) + " " + Hex8(Crc32(0, machine.screen, kPageBytes)));
    }
    if (machine.framesShown == machine.holdAfterFrame) link.WaitForKeystrokes(machine.holdKeystrokes);
}

template <typename Clock>
void ShowScreenPage(Machine<Clock>& machine) {
    ShowScreenPage(machine, [](const std::uint8_t*, const std::uint8_t*, long) { return false; });
}

template <typename Clock>
bool TakePageMemory(Machine<Clock>& machine, FrameBuffer& page) {
    machine.offscreen.reset(new (std::nothrow) std::uint8_t[kPageBytes]);
    page.pixels = machine.offscreen.get();
    return machine.offscreen != nullptr;
}

template <typename Clock>
bool KeyAvailable(Machine<Clock>& machine) {
    return machine.link->keystrokes.load() > 0;
}

template <typename Clock>
void ReadKeystroke(Machine<Clock>& machine) {
    machine.link->TakeKeystroke();
}

}  // namespace tunnel::desktop
