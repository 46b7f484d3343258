#include "timeline.h"

namespace tunnel::capture {

namespace {

using Wide = __int128;

constexpr Wide kTicksPerSecond = Wide(kRefreshRate.numerator) * 1'000'000'000;
// Frame n starts at (n - 1) x 1796/125875 s: (n - 1) x this many ticks.
constexpr Wide kTicksPerFrame = Wide(kRefreshRate.denominator) * 1'000'000'000;

// Where the span starts and ends, in ticks.
Wide StartOf(const Span& span) {
    return span.start >= 0 ? Wide(span.start) * kRefreshRate.numerator : Wide(span.from - 1) * kTicksPerFrame;
}

Wide EndOf(const Span& span) {
    return span.length >= 0 ? StartOf(span) + Wide(span.length) * kRefreshRate.numerator
                            : Wide(span.frames) * kTicksPerFrame;
}

// a / b to the nearest whole number, halves up, for a, b > 0.
Wide Nearest(Wide a, Wide b) { return (2 * a + b) / (2 * b); }

}  // namespace

Timeline::Timeline(const Span& span, FrameRate rate, Ticks origin, long pictures, long lastDelay)
    : span_(span), rate_(rate), origin_(origin), pictures_(pictures), lastDelay_(lastDelay) {}

Timeline Timeline::AtRate(const Span& span, FrameRate rate) {
    if (rate == kRefreshRate) return Timeline(span, rate, StartOf(span), span.frames - span.from + 1, 0);
    // The length in seconds times the rate, to the nearest whole picture.
    const Wide pictures =
        Nearest((EndOf(span) - StartOf(span)) * rate.numerator, kTicksPerSecond * rate.denominator);
    return Timeline(span, rate, StartOf(span), pictures > 1 ? static_cast<long>(pictures) : 1, 0);
}

Timeline Timeline::Gif(const Span& span, int delay) {
    // The length in hundredths, rounded to the nearest.
    const long long total = static_cast<long long>(Nearest((EndOf(span) - StartOf(span)) * 100, kTicksPerSecond));
    const long pictures = total / delay > 1 ? static_cast<long>(total / delay) : 1;
    const long long rest = total - static_cast<long long>(delay) * (pictures - 1);
    return Timeline(span, GifRate(delay), StartOf(span), pictures, rest > delay ? static_cast<long>(rest) : delay);
}

long Timeline::FrameOf(long picture) const {
    if (rate_ == kRefreshRate) return span_.from + picture;
    // The middle of slot p, the origin plus (2p + 1) / 2 slots: the frame on the display then.
    const Wide twiceRate = Wide(2) * rate_.numerator;
    const Wide middle = origin_ * twiceRate + Wide(2 * static_cast<long long>(picture) + 1) * rate_.denominator * kTicksPerSecond;
    const Wide frame = middle / (twiceRate * kTicksPerFrame) + 1;
    // Where a length ends exactly on a frame's start, the last slot's middle can reach that frame.
    return frame < span_.frames ? static_cast<long>(frame) : span_.frames;
}

int Timeline::DelayOf(long picture) const {
    const long slot = rate_.denominator * 100 / rate_.numerator;
    return static_cast<int>(picture == pictures_ - 1 && lastDelay_ > 0 ? lastDelay_ : slot);
}

}  // namespace tunnel::capture
