#include "windows/qpc_clock.h"

#include <windows.h>

namespace tunnel::windows {

namespace {

long long CountsPerSecond() {
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);  // fixed at boot; never fails since Windows XP
    return frequency.QuadPart;
}

}  // namespace

QpcClock::time_point QpcClock::now() {
    static const long long perSecond = CountsPerSecond();
    LARGE_INTEGER counter;
    QueryPerformanceCounter(&counter);
    // Whole seconds and the rest apart, so that the product cannot overflow.
    const long long seconds = counter.QuadPart / perSecond;
    const long long rest = counter.QuadPart % perSecond;
    return time_point(duration(seconds * 1'000'000'000LL + rest * 1'000'000'000LL / perSecond));
}

}  // namespace tunnel::windows
