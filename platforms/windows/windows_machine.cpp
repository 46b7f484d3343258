// The machine the main program runs on in a Windows program (windows_machine.h).
#include "windows_machine.h"

#include <new>

#include "common/crc32.h"
#include "desktop/refresh_clock.h"
#include "machine.h"

namespace tunnel {

using windows::QpcClock;

void SetVideoMode(Platform& platform, std::uint8_t mode) {
    if (mode == kGraphicsMode) platform.firstRefresh = QpcClock::now();
    platform.link->mode.store(mode);
    platform.link->Wake();
}

void SetDacEntry(Platform& platform, std::uint8_t index, std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
    std::uint8_t* entry = platform.palette + 3 * index;
    entry[0] = red & 63;
    entry[1] = green & 63;
    entry[2] = blue & 63;
}

void WaitRetrace(Platform& platform) {
    // SleepUntil returns only once the clock has reached the tick, so the next call's tick is a
    // later one: no refresh is waited for twice.
    const QpcClock::time_point tick = NextRefresh(platform.firstRefresh, QpcClock::now());
    windows::SleepUntil(platform.timer, tick);
    platform.retrace = tick;
    windows::EngineLink& link = *platform.link;
    if (!link.timing) return;
    windows::EngineLink::KeepLongest(link.latestWaking, (QpcClock::now() - tick).count());
    // A retrace the main program was too late for: the one before this tick was not waited for.
    const long long index = RefreshAt(platform.firstRefresh, tick);
    if (platform.lastRetrace > 0 && index > platform.lastRetrace + 1) {
        link.missedRetraces.fetch_add(static_cast<long>(index - platform.lastRetrace - 1), std::memory_order_relaxed);
    }
    platform.lastRetrace = index;
}

FrameBuffer ScreenPage(Platform& platform) { return {platform.screen}; }

void ShowScreenPage(Platform& platform) {
    windows::EngineLink& link = *platform.link;
    ++platform.framesShown;
    link.frames.Publish(platform.screen, platform.palette, platform.framesShown);
    link.newestFrameNanos.store(platform.retrace.time_since_epoch().count());
    link.framesDrawn.store(platform.framesShown);
    if (link.wantsFrames.load()) link.Wake();
    if (platform.crcs && windows::IsOpen(*platform.crcs)) {
        // As the reference lists have it: "<frame> <crc>".
        windows::HookLine line;
        line.text = std::to_string(platform.framesShown) + " " + windows::Hex8(Crc32(0, platform.screen, kPageBytes));
        windows::WriteLine(*platform.crcs, line);
    }
    if (platform.framesShown == platform.holdAfterFrame) link.WaitForKeystrokes(platform.holdKeystrokes);
}

bool TakePageMemory(Platform& platform, FrameBuffer& page) {
    platform.offscreen = new (std::nothrow) std::uint8_t[kPageBytes];
    page.pixels = platform.offscreen;
    return platform.offscreen != nullptr;
}

bool KeyAvailable(Platform& platform) { return platform.link->keystrokes.load() > 0; }

void ReadKeystroke(Platform& platform) {
    platform.link->WaitForKeystrokes(1);
    platform.link->keystrokes.fetch_sub(1);
}

void ReportFailure(Platform& platform, const char* program, const char* reason) {
    windows::Complain(*platform.console, program, reason);
}

}  // namespace tunnel
