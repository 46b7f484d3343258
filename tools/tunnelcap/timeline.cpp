#include "timeline.h"

namespace tunnel::capture {

namespace {

using Wide = __int128;

}  // namespace

Timeline::Timeline(long frames, FrameRate rate, long pictures, long lastDelay)
    : frames_(frames), rate_(rate), pictures_(pictures), lastDelay_(lastDelay) {}

Timeline Timeline::AtRate(long frames, FrameRate rate) {
    // frames / refresh rate seconds, times the rate, to the nearest whole picture.
    const Wide numerator = Wide(frames) * rate.numerator * kRefreshRate.denominator;
    const Wide denominator = Wide(rate.denominator) * kRefreshRate.numerator;
    const Wide pictures = (2 * numerator + denominator) / (2 * denominator);
    return Timeline(frames, rate, pictures > 1 ? static_cast<long>(pictures) : 1, 0);
}

Timeline Timeline::Gif(long frames, int delay) {
    // The running time in hundredths, rounded to the nearest.
    const long long total = (2LL * frames * kRefreshHundredths.numerator + kRefreshHundredths.denominator) /
                            (2LL * kRefreshHundredths.denominator);
    const long pictures = total / delay > 1 ? static_cast<long>(total / delay) : 1;
    const long long rest = total - static_cast<long long>(delay) * (pictures - 1);
    return Timeline(frames, GifRate(delay), pictures, rest > delay ? static_cast<long>(rest) : delay);
}

long Timeline::FrameOf(long picture) const {
    // The middle of slot p, (2p + 1) / 2 slots, in refreshes: the refresh under way then.
    const Wide numerator = Wide(2 * static_cast<long long>(picture) + 1) * rate_.denominator * kRefreshRate.numerator;
    const Wide denominator = Wide(2) * rate_.numerator * kRefreshRate.denominator;
    const Wide frame = numerator / denominator;
    return frame < frames_ ? static_cast<long>(frame) : frames_ - 1;
}

int Timeline::DelayOf(long picture) const {
    const long slot = rate_.denominator * 100 / rate_.numerator;
    return static_cast<int>(picture == pictures_ - 1 && lastDelay_ > 0 ? lastDelay_ : slot);
}

}  // namespace tunnel::capture
