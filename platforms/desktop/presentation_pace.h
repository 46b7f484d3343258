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

// The first time after `now` to look for a frame, for a mode whose first refresh began at `first`.
RefreshClock::time_point NextLook(RefreshClock::time_point first, RefreshClock::time_point now);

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
