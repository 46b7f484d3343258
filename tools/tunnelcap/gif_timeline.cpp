#include "gif_timeline.h"

namespace tunnel::capture {

GifTimeline::GifTimeline(long frames) : frames_(frames) {
    // The running time in hundredths, rounded to the nearest.
    const long long total = (2LL * frames * kRefreshHundredths.numerator + kRefreshHundredths.denominator) /
                            (2LL * kRefreshHundredths.denominator);
    pictures_ = total / kShortestGifDelay > 1 ? static_cast<long>(total / kShortestGifDelay) : 1;
    const long long rest = total - static_cast<long long>(kShortestGifDelay) * (pictures_ - 1);
    lastDelay_ = rest > kShortestGifDelay ? static_cast<long>(rest) : kShortestGifDelay;
}

long GifTimeline::FrameOf(long picture) const {
    // The middle of the slot, in hundredths, turned into the refresh under way then.
    const long long middle = 2LL * picture + 1;
    const long long frame = middle * kRefreshHundredths.denominator / kRefreshHundredths.numerator;
    return frame < frames_ ? static_cast<long>(frame) : frames_ - 1;
}

int GifTimeline::DelayOf(long picture) const {
    return static_cast<int>(picture == pictures_ - 1 ? lastDelay_ : kShortestGifDelay);
}

}  // namespace tunnel::capture
