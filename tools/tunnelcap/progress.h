// The progress bar on a terminal: frames output, frames per second and time left. It counts the
// frames being output: a run that starts its output late (--start 1:00) first runs thousands of
// frames quickly that are not output, and says so while it does; the pace and the time left are
// those of the output alone.
#pragma once

#include <chrono>

namespace tunnel::capture {

class Progress {
public:
    // A bar for a run whose output is frames from..last, drawn on standard error only when
    // `shown` is true and the run has gone on for longer than a moment.
    Progress(long from, long last, bool shown);

    // Frame `frame` is finished.
    void Update(long frame);
    // All frames are run; the video's encoder still has `framesLeft` to encode and write.
    void Finishing(long framesLeft);
    // Leaves the bar, if there is one, on a line of its own.
    void End();

private:
    using Clock = std::chrono::steady_clock;
    void Draw(Clock::time_point now);

    long from_;
    long total_;  // frames output
    bool shown_;
    bool drawn_ = false;
    long frame_ = 0;  // the last frame finished
    long done_ = 0;   // of the frames output
    Clock::time_point outputStart_;  // when the first frame output was reached
    long finishing_ = -1;  // frames the encoder has left once the run is done; -1 before
    Clock::time_point start_;
    Clock::time_point nextDraw_;
};

}  // namespace tunnel::capture
