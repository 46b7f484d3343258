// The progress bar on a terminal: frames done, frames per second and time left.
#pragma once

#include <chrono>

namespace tunnel::capture {

class Progress {
public:
    // A bar for a run of `total` frames, drawn on standard error only when `shown` is true and the
    // run has gone on for longer than a moment.
    Progress(long total, bool shown);

    // `done` frames are finished.
    void Update(long done);
    // All frames are run; the video's encoder still has `framesLeft` to encode and write.
    void Finishing(long framesLeft);
    // Leaves the bar, if there is one, on a line of its own.
    void End();

private:
    void Draw(long done, std::chrono::steady_clock::time_point now);

    using Clock = std::chrono::steady_clock;
    long total_;
    bool shown_;
    bool drawn_ = false;
    long done_ = 0;
    long finishing_ = -1;  // frames the encoder has left once the run is done; -1 before
    Clock::time_point start_;
    Clock::time_point nextDraw_;
};

}  // namespace tunnel::capture
