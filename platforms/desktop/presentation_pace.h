// When a window shows the engine's frames.
//
// The engine leaves each frame in the mailbox at the start of its refresh of the mode, at 70.086 Hz.
// The window looks for a new frame just after each of those refreshes, and shows the newest it
// finds, each once: a window in step with a display slower than the mode waits in the present for
// the display's refresh, and at its next look takes the newest frame there is by then, skipping
// the ones it was not ready for, evenly; one as fast as the mode or faster shows every frame.
#pragma once

#include <chrono>

#include "frame_mailbox.h"
#include "refresh_clock.h"

namespace tunnel::desktop {

// How long after a refresh of the mode the engine's frame is looked for: the engine has woken,
// copied the page and left it by then.
inline constexpr std::chrono::milliseconds kFrameMargin{1};

// Which refreshes' frames the window has looked for, and so when it is to look next.
class PresentationPace {
public:
    // For a mode whose first refresh began at `first`.
    void Start(RefreshClock::time_point first) {
        first_ = first;
        looked_ = -1;
    }
    // Just after the first refresh whose frame has not been looked for yet. When that time has
    // passed (a present in step with the display returned just then, or the window was busy):
    // at once, never a refresh later; but within the margin of a refresh's start, when that
    // refresh's frame is about to come, once it has.
    RefreshClock::time_point NextLook(RefreshClock::time_point now) const {
        const RefreshClock::time_point due = RefreshStart(first_, looked_ + 1) + kFrameMargin;
        if (due > now) return due;
        const RefreshClock::time_point coming = RefreshStart(first_, RefreshAt(first_, now)) + kFrameMargin;
        return coming > now ? coming : now;
    }
    // A look at `now`: the frames of every refresh up to the one under way a margin ago have been
    // looked for.
    void Looked(RefreshClock::time_point now) {
        const long long under = now - kFrameMargin < first_ ? -1 : RefreshAt(first_, now - kFrameMargin);
        if (under > looked_) looked_ = under;
    }

private:
    RefreshClock::time_point first_;
    long long looked_ = -1;
};

// One look: if the mailbox holds a frame newer than `frame`, takes the newest into `frame` and
// calls present(), which shows it (and, in step with a display, returns at its refresh). True when
// a frame was taken.
template <typename Present>
bool ShowNewest(const FrameMailbox& mailbox, ShownFrame& frame, Present present) {
    if (!mailbox.TakeNewer(frame)) return false;
    present();
    return true;
}

}  // namespace tunnel::desktop
