// The Windows programs' clock: QueryPerformanceCounter, in nanoseconds. Steady, and the finest
// the system has; the refresh clock's rules (desktop/refresh_clock.h) run on it.
#pragma once

#include <chrono>

namespace tunnel::windows {

struct QpcClock {
    using rep = long long;
    using period = std::nano;
    using duration = std::chrono::nanoseconds;
    using time_point = std::chrono::time_point<QpcClock, duration>;
    static constexpr bool is_steady = true;

    static time_point now();
};

}  // namespace tunnel::windows
