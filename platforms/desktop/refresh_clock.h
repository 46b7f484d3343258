// The refresh of the 320x200 mode (vga_mode.h) as a clock on absolute deadlines.
//
// It works on any clock that counts nanoseconds: the steady clock here, or a platform's own
// (the Windows programs read QueryPerformanceCounter).
#pragma once

#include <chrono>

#include "vga_mode.h"

namespace tunnel {

using RefreshClock = std::chrono::steady_clock;

// A time on a clock's nanosecond count.
template <typename Clock>
using RefreshTime = std::chrono::time_point<Clock, std::chrono::nanoseconds>;

// The start of refresh number n after the one that started at `first`.
template <typename Clock>
RefreshTime<Clock> RefreshStart(RefreshTime<Clock> first, long long n) {
    return first + std::chrono::nanoseconds(n * kRefreshNanoseconds.numerator / kRefreshNanoseconds.denominator);
}

// The number of the refresh under way at `time` (0 before the first).
template <typename Clock>
long long RefreshAt(RefreshTime<Clock> first, RefreshTime<Clock> time) {
    const long long elapsed = std::chrono::nanoseconds(time - first).count();
    if (elapsed < 0) return 0;
    long long n = elapsed * kRefreshNanoseconds.denominator / kRefreshNanoseconds.numerator;
    while (RefreshStart(first, n + 1) <= time) ++n;
    return n;
}

// The first refresh that starts strictly after `now`: a refresh under way does not count, and a
// late caller gets the one after the refresh it missed. The grid is absolute, so nothing drifts.
template <typename Clock>
RefreshTime<Clock> NextRefresh(RefreshTime<Clock> first, RefreshTime<Clock> now) {
    if (now < first) return first;
    return RefreshStart(first, RefreshAt(first, now) + 1);
}

}  // namespace tunnel
