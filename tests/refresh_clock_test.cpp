// The desktop's retrace clock.
#include <gtest/gtest.h>

#include "desktop/refresh_clock.h"

namespace tunnel {
namespace {

using std::chrono::nanoseconds;

TEST(RefreshClock, ReturnsTheNextRefreshStrictlyAfterNow) {
    const RefreshClock::time_point first{std::chrono::hours(1000)};
    // Refreshes start 14268123, 28536246, ..., 85608738 (the sixth) ns after the first.
    const std::pair<long long, long long> cases[] = {
        {0, 14'268'123},           // at a refresh's start: that one is under way
        {1, 14'268'123},
        {14'268'122, 14'268'123},
        {14'268'123, 28'536'246},
        {80'000'000, 85'608'738},  // late: the refresh after the missed ones
        {-5, 0},                   // before the first: the first
    };
    for (auto [now, next] : cases) {
        EXPECT_EQ(nanoseconds(NextRefresh(first, first + nanoseconds(now)) - first).count(), next) << now;
    }
}

TEST(RefreshClock, KeepsTheModesRateWithoutDrift) {
    const RefreshClock::time_point first{};
    // 25 175 000 refreshes of 800 x 449 dots at 25.175 MHz take exactly 359 200 s.
    EXPECT_EQ(nanoseconds(RefreshStart(first, 25'175'000) - first).count(), 359'200'000'000'000);
    // An hour is 252 310.69 refreshes at 70.0863 Hz.
    EXPECT_EQ(NextRefresh(first, first + std::chrono::hours(1)), RefreshStart(first, 252'311));
}

}  // namespace
}  // namespace tunnel
