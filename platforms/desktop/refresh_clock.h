// The refresh of the 320x200 mode (vga_mode.h) as a clock on absolute deadlines.
#pragma once

#include <chrono>

#include "vga_mode.h"

namespace tunnel {

using RefreshClock = std::chrono::steady_clock;

// The start of refresh number n after the one that started at `first`.
inline RefreshClock::time_point RefreshStart(RefreshClock::time_point first, long long n) {
    return first + std::chrono::nanoseconds(n * kRefreshNanoseconds.numerator / kRefreshNanoseconds.denominator);
}

// The number of the refresh under way at `time` (0 before the first).
inline long long RefreshAt(RefreshClock::time_point first, RefreshClock::time_point time) {
    const long long elapsed = std::chrono::nanoseconds(time - first).count();
    if (elapsed < 0) return 0;
    long long n = elapsed * kRefreshNanoseconds.denominator / kRefreshNanoseconds.numerator;
    while (RefreshStart(first, n + 1) <= time) ++n;
    return n;
}

// The first refresh that starts strictly after `now`: a refresh under way does not count, and a
// late caller gets the one after the refresh it missed. The grid is absolute, so nothing drifts.
inline RefreshClock::time_point NextRefresh(RefreshClock::time_point first, RefreshClock::time_point now) {
    if (now < first) return first;
    return RefreshStart(first, RefreshAt(first, now) + 1);
}

}  // namespace tunnel
