#include "video_timeline.h"

namespace tunnel::capture {

namespace {

using Wide = __int128;

}  // namespace

VideoTimeline::VideoTimeline(long frames, FrameRate rate) : frames_(frames), rate_(rate) {
    // frames / refresh rate seconds, times the rate, to the nearest whole frame.
    const Wide numerator = Wide(frames) * rate.numerator * kRefreshRate.denominator;
    const Wide denominator = Wide(rate.denominator) * kRefreshRate.numerator;
    const Wide pictures = (2 * numerator + denominator) / (2 * denominator);
    pictures_ = pictures > 1 ? static_cast<long>(pictures) : 1;
}

long VideoTimeline::FrameOf(long picture) const {
    // The middle of slot p, (2p + 1) / 2 slots, in refreshes: the refresh under way then.
    const Wide numerator = Wide(2 * static_cast<long long>(picture) + 1) * rate_.denominator * kRefreshRate.numerator;
    const Wide denominator = Wide(2) * rate_.numerator * kRefreshRate.denominator;
    const Wide frame = numerator / denominator;
    return frame < frames_ ? static_cast<long>(frame) : frames_ - 1;
}

}  // namespace tunnel::capture
