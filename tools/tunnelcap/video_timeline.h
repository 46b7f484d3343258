// Which frames a video at a given frame rate shows.
//
// At the programs' own rate, 125875/1796 a second (the display refresh), every frame. At another
// rate, as in the GIF, the frame that the display shows at the middle of each of the video's frame
// slots; the video has the number of frames that lasts the real running time, to the nearest frame.
#pragma once

#include "vga_mode.h"

namespace tunnel::capture {

class VideoTimeline {
public:
    // The timeline of `frames` frames (at least one) shown at `rate`.
    VideoTimeline(long frames, FrameRate rate);

    // Frames in the video.
    long Pictures() const { return pictures_; }
    // The frame (0 .. frames - 1) that video frame p shows.
    long FrameOf(long picture) const;

private:
    long frames_;
    FrameRate rate_;
    long pictures_;
};

}  // namespace tunnel::capture
