// Everything of core/machine.h for the Windows programs (windows_machine.h); the page operations
// and sine and cosine are platforms/common's.
#include "windows/windows_machine.h"

#include "machine.h"

namespace tunnel {

void SetVideoMode(Platform& platform, std::uint8_t mode) { desktop::SetVideoMode(platform.machine, mode); }

void SetDacEntry(Platform& platform, std::uint8_t index, std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
    desktop::SetDacEntry(platform.machine, index, red, green, blue);
}

void WaitRetrace(Platform& platform) {
    desktop::WaitRetrace(platform.machine,
                         [&platform](windows::QpcClock::time_point tick) { windows::SleepUntil(platform.timer, tick); });
}

FrameBuffer ScreenPage(Platform& platform) { return desktop::ScreenPage(platform.machine); }

void ShowScreenPage(Platform& platform) { desktop::ShowScreenPage(platform.machine); }

bool TakePageMemory(Platform& platform, FrameBuffer& page) { return desktop::TakePageMemory(platform.machine, page); }

bool KeyAvailable(Platform& platform) { return desktop::KeyAvailable(platform.machine); }

void ReadKeystroke(Platform& platform) { desktop::ReadKeystroke(platform.machine); }

void ReportFailure(Platform& platform, const char* program, const char* reason) {
    windows::Complain(*platform.console, program, reason);
}

}  // namespace tunnel
