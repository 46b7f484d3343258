// Which frames an animation or a video shows, and for how long, so that it plays at the programs'
// real speed.
//
// The programs show a new frame at every display refresh, 125875/1796 = 70.086 times a second (a
// frame lasts 1.4268 hundredths of a second): frame n is on the display from (n - 1) x 1796/125875 s
// to n x 1796/125875 s. A video at the native rate shows every frame output. At any other rate the
// output's stretch of time (Span) is cut into slots of 1/rate seconds, and each picture shows the
// frame that the display shows at the middle of its slot:
//
// - a video at 60 or 50 frames a second, and an animated PNG or WebP at 50, 33 1/3, 25 or 20,
//   has the stretch's length times the rate in pictures, to the nearest one, each of one slot:
//   30 s at 60 a second are 1800 pictures from any start;
// - a GIF's delays are whole hundredths (2, 3, 4 or 5 for those rates; browsers stretch a delay
//   under 2 to 10), so its pictures are the slots that fit in the stretch's length rounded to a
//   hundredth, and the last one's delay takes up what is left: the delays add up to that length.
#pragma once

#include "vga_mode.h"

namespace tunnel::capture {

// A refresh in hundredths of a second: 7184/5035.
inline constexpr Fraction kRefreshHundredths = RefreshIn(100);
inline constexpr int kShortestGifDelay = 2;

// The stretch of the run that the outputs hold: frames from..frames, and the times they were asked
// by. It starts at `start` (--start), which may lie within the display of frame from - 1, or where
// frame `from` starts; it lasts `length` (--length, or the ten seconds of an animation given no
// end), or up to where frame `frames` ends.
struct Span {
    long from = 1;
    long frames = 1;
    long long start = -1;   // nanoseconds; -1: where frame `from` starts
    long long length = -1;  // nanoseconds; -1: up to where frame `frames` ends
};

class Timeline {
public:
    // The span at `rate` (kRefreshRate: every frame).
    static Timeline AtRate(const Span& span, FrameRate rate);
    // A GIF of the span with pictures `delay` hundredths apart (at least kShortestGifDelay).
    static Timeline Gif(const Span& span, int delay);

    // Pictures it has (at least one).
    long Pictures() const { return pictures_; }
    // The frame that picture p shows: from - 1 .. frames, frame from - 1 only where the span
    // starts within its display.
    long FrameOf(long picture) const;
    // A GIF's: how long picture p is shown, in hundredths of a second.
    int DelayOf(long picture) const;

private:
    using Ticks = __int128;  // of 1 / (125875 x 10^9) s: a nanosecond is 125875 of them

    Timeline(const Span& span, FrameRate rate, Ticks origin, long pictures, long lastDelay);

    Span span_;
    FrameRate rate_;  // pictures a second
    Ticks origin_;    // where the first slot starts
    long pictures_;
    long lastDelay_;  // a GIF's last delay; 0 otherwise
};

// The frame rate of a GIF whose pictures are `delay` hundredths apart: 100/delay.
constexpr FrameRate GifRate(int delay) { return {100, delay}; }

}  // namespace tunnel::capture
