// Which frames an animation or a video shows, and for how long, so that it plays at the programs'
// real speed.
//
// The programs show a new frame at every display refresh, 125875/1796 = 70.086 times a second (a
// frame lasts 1.4268 hundredths of a second). A video at the native rate shows every frame. At any
// other rate each picture fills a slot of 1/rate seconds and shows the frame that the display shows
// at the middle of its slot:
//
// - a video at 60 or 50 frames a second, and an animated PNG or WebP at 50, 33 1/3, 25 or 20,
//   has as many pictures as last the real running time, to the nearest one, each of one slot;
// - a GIF's delays are whole hundredths (2, 3, 4 or 5 for those rates; browsers stretch a delay
//   under 2 to 10), so its pictures are the slots that fit in the running time rounded to a
//   hundredth, and the last one's delay takes up what is left: the delays add up to that time.
#pragma once

#include "vga_mode.h"

namespace tunnel::capture {

// A refresh in hundredths of a second: 7184/5035.
inline constexpr Fraction kRefreshHundredths = RefreshIn(100);
inline constexpr int kShortestGifDelay = 2;

class Timeline {
public:
    // `frames` frames (at least one) at `rate` (kRefreshRate: every frame).
    static Timeline AtRate(long frames, FrameRate rate);
    // A GIF of `frames` frames with pictures `delay` hundredths apart (at least kShortestGifDelay).
    static Timeline Gif(long frames, int delay);

    // Pictures it has.
    long Pictures() const { return pictures_; }
    // The frame (0 .. frames - 1) that picture p shows.
    long FrameOf(long picture) const;
    // A GIF's: how long picture p is shown, in hundredths of a second.
    int DelayOf(long picture) const;

private:
    Timeline(long frames, FrameRate rate, long pictures, long lastDelay);

    long frames_;
    FrameRate rate_;  // pictures a second
    long pictures_;
    long lastDelay_;  // a GIF's last delay; 0 otherwise
};

// The frame rate of a GIF whose pictures are `delay` hundredths apart: 100/delay.
constexpr FrameRate GifRate(int delay) { return {100, delay}; }

}  // namespace tunnel::capture
