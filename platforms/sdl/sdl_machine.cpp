// Everything of core/machine.h for the Linux window programs (sdl_machine.h); the page operations
// and sine and cosine are platforms/common's.
#include "sdl/sdl_machine.h"

#include <time.h>

#include <cerrno>
#include <chrono>

#include "machine.h"
#include "sdl/console.h"

namespace tunnel {

namespace {

// One absolute sleep on the clock the steady clock reads (CLOCK_MONOTONIC on Linux), where
// sleep_until would read the clock again and sleep for a relative time on another.
void SleepUntil(RefreshClock::time_point deadline) {
    const auto since = deadline.time_since_epoch();
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since);
    timespec until{};
    until.tv_sec = static_cast<time_t>(seconds.count());
    until.tv_nsec = static_cast<long>(std::chrono::duration_cast<std::chrono::nanoseconds>(since - seconds).count());
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
    }
}

}  // namespace

void SetVideoMode(Platform& platform, std::uint8_t mode) { desktop::SetVideoMode(platform.machine, mode); }

void SetDacEntry(Platform& platform, std::uint8_t index, std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
    desktop::SetDacEntry(platform.machine, index, red, green, blue);
}

void WaitRetrace(Platform& platform) { desktop::WaitRetrace(platform.machine, SleepUntil); }

FrameBuffer ScreenPage(Platform& platform) { return desktop::ScreenPage(platform.machine); }

void ShowScreenPage(Platform& platform) {
    // Into the recording's queue, if one is under way: the video has every frame, whatever the
    // window presents.
    captures::WindowRecording* recording = platform.recording;
    desktop::ShowScreenPage(platform.machine, [recording](const std::uint8_t* page, const std::uint8_t* palette, long number) {
        return recording && recording->Offer(page, palette, number);
    });
}

bool TakePageMemory(Platform& platform, FrameBuffer& page) { return desktop::TakePageMemory(platform.machine, page); }

bool KeyAvailable(Platform& platform) { return desktop::KeyAvailable(platform.machine); }

void ReadKeystroke(Platform& platform) { desktop::ReadKeystroke(platform.machine); }

void ReportFailure(Platform&, const char* program, const char* reason) { sdl::Complain(program, reason); }

}  // namespace tunnel
