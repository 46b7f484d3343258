// What the engine's thread and the window's thread of a window program (platforms/sdl,
// platforms/windows) share.
//
// The main program runs on a thread of its own, paced by the mode's 70.086 Hz clock alone; the
// window (the window system's events and the drawing, which may wait for the display's refresh)
// stays on the program's main thread. Neither waits for the other: the engine leaves each frame in
// the mailbox at its refresh, and the window takes the newest when it looks (the SDL window at the
// refreshes' times, desktop/presentation_pace.h) or when it is woken for one (the Windows window,
// while it is visible: wantsFrames). Keystrokes go the other way, into a count the main program
// reads and waits on.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "frame_mailbox.h"

namespace tunnel::desktop {

// How the engine's thread wakes the window's, the back end's: post(target) sends the wake-up (an
// SDL user event, a window message) and is false when it could not be sent.
struct WindowWake {
    bool (*post)(void* target) = nullptr;
    void* target = nullptr;
};

struct EngineLink {
    FrameMailbox frames;
    std::atomic<long> framesDrawn{0};            // the number of the newest frame left in the mailbox
    std::atomic<long long> newestFrameNanos{0};  // when its retrace began, on the machine's clock

    // The video mode the main program last set (0 before the first), and when the mode's first
    // refresh began, on the machine's clock.
    std::atomic<int> mode{0};
    std::atomic<long long> firstRefreshNanos{0};
    std::atomic<bool> engineDone{false};
    int exitCode = 0;  // set before engineDone

    // The measuring hook's figures of the engine's timing, when it is on (`timing`), since the
    // window last took them, in nanoseconds: the hand-overs of frames (ShowScreenPage's), the
    // latest waking after a retrace's tick; and the retraces the main program was too late to wait
    // for, in all.
    bool timing = false;
    std::atomic<long long> longestHandOver{0};
    std::atomic<long long> handOverTotal{0};  // and the hand-overs' time together, and their number
    std::atomic<long> handOvers{0};
    std::atomic<long long> latestWaking{0};
    std::atomic<long> missedRetraces{0};

    // Keystrokes waiting in the keyboard buffer. A signal's handler may count one straight into
    // `keystrokes` (it cannot take the mutex): the waits look again every tenth of a second.
    std::atomic<int> keystrokes{0};
    std::mutex keyMutex;
    std::condition_variable keyArrived;

    // Waking the window for what is not in its own timing: the mode set, the main program's end, a
    // capture that wants a look, and each frame while it wantsFrames. A wake on its way is not sent
    // again; the window clears wakePending as it takes one. Without `wake.post` the window is not
    // woken and looks by itself (an XScreenSaver hack's, whose window may be gone).
    WindowWake wake;
    std::atomic<bool> wantsFrames{false};
    std::atomic<bool> wakePending{false};

    void Wake();

    void AddKeystroke();
    // Waits until at least `count` keystrokes are waiting.
    void WaitForKeystrokes(int count);
    // Waits for a keystroke and takes it.
    void TakeKeystroke();

    // One hand-over of a frame that took `nanoseconds`, for the measuring hook.
    void NoteHandOver(long long nanoseconds);
    static void KeepLongest(std::atomic<long long>& longest, long long value);
};

}  // namespace tunnel::desktop
