// Which frames an animated GIF keeps, and for how long it shows each, so that it plays at the
// programs' real speed.
//
// The programs show a new frame at every display refresh, 70.086 times a second: a frame lasts
// 1.4268 hundredths of a second. A GIF's delays are whole hundredths, and browsers stretch a
// delay under 2 to 10. So the GIF shows a picture every 2 hundredths (the last one 2 or 3), and in
// each of these slots the frame that the display shows at its middle; the delays add up to the
// real running time rounded to a hundredth.
#pragma once

#include "vga_mode.h"

namespace tunnel::capture {

// A refresh in hundredths of a second: 7184/5035.
inline constexpr Fraction kRefreshHundredths = RefreshIn(100);
inline constexpr int kShortestGifDelay = 2;

class GifTimeline {
public:
    // The timeline of an animation of `frames` frames (at least one).
    explicit GifTimeline(long frames);

    // Pictures in the GIF.
    long Pictures() const { return pictures_; }
    // The frame (0 .. frames - 1) that picture p shows.
    long FrameOf(long picture) const;
    // How long picture p is shown, in hundredths of a second.
    int DelayOf(long picture) const;

private:
    long frames_;
    long pictures_;
    long lastDelay_;
};

}  // namespace tunnel::capture
