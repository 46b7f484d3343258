// Sleeping until an absolute deadline on QpcClock, for the retrace: a waitable timer, of high
// resolution where the system has one (Windows 10 1803 and later), else a plain one with the
// system's timer resolution raised to a millisecond while the program runs. Each wait is set for
// what is left until the deadline, read off QueryPerformanceCounter just before, so the deadlines
// stay on the refresh clock's grid whatever the timer's own clock does; a timer that fires early
// is set again for the rest.
#pragma once

#include <windows.h>

#include "windows/qpc_clock.h"

namespace tunnel::windows {

struct RetraceTimer {
    HANDLE timer = nullptr;
    bool highResolution = false;
    bool periodRaised = false;  // timeBeginPeriod(1) is in force
};

// Creates the timer. False when there is none at all (the waits then sleep by milliseconds).
bool OpenRetraceTimer(RetraceTimer& timer);
void CloseRetraceTimer(RetraceTimer& timer);

// Returns once QpcClock has reached the deadline, never before.
void SleepUntil(RetraceTimer& timer, QpcClock::time_point deadline);

// "high-resolution", "plain" or "none", for the measuring hook.
const char* TimerKind(const RetraceTimer& timer);

}  // namespace tunnel::windows
