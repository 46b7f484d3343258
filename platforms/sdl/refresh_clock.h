// The refresh of the 320x200 mode as a clock: 800 x 449 dots of the 25.175 MHz dot clock per
// refresh, 70.086 refreshes a second.
#pragma once

#include <chrono>

namespace tunnel {

using RefreshClock = std::chrono::steady_clock;

// One refresh is 14 368 000 000 / 1007 ns.
inline constexpr long long kRefreshNanosTimes1007 = 14'368'000'000;
inline constexpr long long kRefreshDivisor = 1007;

// The start of refresh number n after the one that started at `first`.
inline RefreshClock::time_point RefreshStart(RefreshClock::time_point first, long long n) {
    return first + std::chrono::nanoseconds(n * kRefreshNanosTimes1007 / kRefreshDivisor);
}

// The first refresh that starts strictly after `now`: a refresh under way does not count, and a
// late caller gets the one after the refresh it missed. The grid is absolute, so nothing drifts.
inline RefreshClock::time_point NextRefresh(RefreshClock::time_point first, RefreshClock::time_point now) {
    const long long elapsed = std::chrono::nanoseconds(now - first).count();
    long long n = elapsed < 0 ? 0 : elapsed * kRefreshDivisor / kRefreshNanosTimes1007;
    while (RefreshStart(first, n) <= now) ++n;
    return RefreshStart(first, n);
}

}  // namespace tunnel
