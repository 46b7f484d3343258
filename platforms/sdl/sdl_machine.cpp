// The machine the main program runs on in a desktop program (sdl_machine.h).
#include "sdl_machine.h"

#include <time.h>

#include <cerrno>
#include <cstdio>
#include <new>
#include <thread>

#include "machine.h"

namespace tunnel {

void SetVideoMode(Platform& platform, std::uint8_t mode) {
    if (mode == kGraphicsMode) {
        platform.firstRefresh = RefreshClock::now();
        platform.link->firstRefreshNanos.store(
            std::chrono::duration_cast<std::chrono::nanoseconds>(platform.firstRefresh.time_since_epoch()).count());
    }
    platform.link->mode.store(mode);
    platform.link->Wake();
}

void SetDacEntry(Platform& platform, std::uint8_t index, std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
    std::uint8_t* entry = platform.palette + 3 * index;
    entry[0] = red & 63;
    entry[1] = green & 63;
    entry[2] = blue & 63;
}

namespace {

void SleepUntil(RefreshClock::time_point deadline) {
#if defined(__linux__)
    // One absolute sleep on the clock the steady clock reads (CLOCK_MONOTONIC on Linux), where
    // sleep_until would read the clock again and sleep for a relative time on another.
    const auto since = deadline.time_since_epoch();
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since);
    timespec until{};
    until.tv_sec = static_cast<time_t>(seconds.count());
    until.tv_nsec = static_cast<long>(std::chrono::duration_cast<std::chrono::nanoseconds>(since - seconds).count());
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
    }
#else
    std::this_thread::sleep_until(deadline);
#endif
}

}  // namespace

void WaitRetrace(Platform& platform) {
    const RefreshClock::time_point tick = NextRefresh(platform.firstRefresh, RefreshClock::now());
    SleepUntil(tick);
    platform.retrace = tick;
    if (platform.link->timing) {
        desktop::EngineLink& link = *platform.link;
        desktop::EngineLink::KeepLongest(link.latestWaking,
                                         std::chrono::duration_cast<std::chrono::nanoseconds>(RefreshClock::now() - tick).count());
        // A retrace the main program was too late for: the one before this tick was not waited for.
        const long long index = RefreshAt(platform.firstRefresh, tick);
        if (platform.lastRetrace > 0 && index > platform.lastRetrace + 1) {
            link.missedRetraces.fetch_add(index - platform.lastRetrace - 1, std::memory_order_relaxed);
        }
        platform.lastRetrace = index;
    }
}

FrameBuffer ScreenPage(Platform& platform) { return {platform.screen}; }

void ShowScreenPage(Platform& platform) {
    desktop::EngineLink& link = *platform.link;
    ++platform.framesShown;
    const RefreshClock::time_point start = link.timing ? RefreshClock::now() : RefreshClock::time_point{};
    link.frames.Publish(platform.screen, platform.palette, platform.framesShown);
    // Into the recording's queue, if one is under way: the video has every frame, whatever the
    // window presents.
    const bool recordingChanged =
        link.recording && link.recording->Offer(platform.screen, platform.palette, platform.framesShown);
    if (link.timing) {
        const long long took = std::chrono::duration_cast<std::chrono::nanoseconds>(RefreshClock::now() - start).count();
        desktop::EngineLink::KeepLongest(link.longestHandOver, took);
        link.handOverTotal.fetch_add(took, std::memory_order_relaxed);
        link.handOvers.fetch_add(1, std::memory_order_relaxed);
    }
    link.newestFrameNanos.store(
        std::chrono::duration_cast<std::chrono::nanoseconds>(platform.retrace.time_since_epoch()).count());
    link.framesDrawn.store(platform.framesShown);
    if (recordingChanged) link.Wake();
    if (platform.framesShown == platform.holdAfterFrame) link.WaitForKeystroke();
}

bool TakePageMemory(Platform& platform, FrameBuffer& page) {
    platform.offscreen = new (std::nothrow) std::uint8_t[kPageBytes];
    page.pixels = platform.offscreen;
    return platform.offscreen != nullptr;
}

bool KeyAvailable(Platform& platform) { return platform.link->keystrokes.load() > 0; }

void ReadKeystroke(Platform& platform) {
    platform.link->WaitForKeystroke();
    platform.link->keystrokes.fetch_sub(1);
}

void ReportFailure(Platform& platform, const char* program, const char* reason) {
    (void)platform;
    std::fprintf(stderr, "%s: %s\n", program, reason);
}

}  // namespace tunnel
