#include "windows/retrace_timer.h"

#include <mmsystem.h>

namespace tunnel::windows {

namespace {

// Not in every SDK's headers: the flag of Windows 10 1803's high-resolution timers.
constexpr DWORD kHighResolutionTimer = 0x00000002;

}  // namespace

bool OpenRetraceTimer(RetraceTimer& timer) {
    timer.timer = CreateWaitableTimerExW(nullptr, nullptr, kHighResolutionTimer, TIMER_ALL_ACCESS);
    if (timer.timer) {
        timer.highResolution = true;
        return true;
    }
    // An older system: a plain timer, which fires on the system's clock interrupt, every 15.6 ms
    // unless a program asks for more.
    timer.timer = CreateWaitableTimerExW(nullptr, nullptr, 0, TIMER_ALL_ACCESS);
    timer.periodRaised = timeBeginPeriod(1) == TIMERR_NOERROR;
    return timer.timer != nullptr;
}

void CloseRetraceTimer(RetraceTimer& timer) {
    if (timer.timer) CloseHandle(timer.timer);
    if (timer.periodRaised) timeEndPeriod(1);
    timer = {};
}

void SleepUntil(RetraceTimer& timer, QpcClock::time_point deadline) {
    for (;;) {
        const long long left = (deadline - QpcClock::now()).count();
        if (left <= 0) return;
        if (!timer.timer) {
            Sleep(static_cast<DWORD>((left + 999'999) / 1'000'000));
            continue;
        }
        // A relative due time, in units of 100 ns, rounded up.
        LARGE_INTEGER due;
        due.QuadPart = -((left + 99) / 100);
        if (!SetWaitableTimer(timer.timer, &due, 0, nullptr, nullptr, FALSE)) {
            Sleep(static_cast<DWORD>((left + 999'999) / 1'000'000));
            continue;
        }
        WaitForSingleObject(timer.timer, INFINITE);
    }
}

const char* TimerKind(const RetraceTimer& timer) {
    if (!timer.timer) return "none";
    return timer.highResolution ? "high-resolution" : "plain";
}

}  // namespace tunnel::windows
