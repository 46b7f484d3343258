// What the engine's thread and the window's thread share in a Windows program.
//
// The main program runs on a thread of its own, paced by the mode's 70.086 Hz clock alone; the
// window (its messages and its drawing) stays on the program's main thread. Neither waits for the
// other: the engine leaves each frame in the mailbox at its refresh and wakes the window with a
// message, at most one on its way, while the window is visible; the window then shows the newest
// frame there is. Keystrokes go the other way, into a count the main program reads and waits on.
#pragma once

#include <windows.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "desktop/frame_mailbox.h"

namespace tunnel::windows {

// The message that wakes the window: the engine has left a frame or set a mode.
inline constexpr UINT kWakeMessage = WM_APP + 1;

struct EngineLink {
    desktop::FrameMailbox frames;
    std::atomic<long> framesDrawn{0};            // the number of the newest frame left in the mailbox
    std::atomic<long long> newestFrameNanos{0};  // when its retrace began, on QpcClock

    // The video mode the main program last set (0 before the first).
    std::atomic<int> mode{0};
    std::atomic<bool> engineDone{false};
    int exitCode = 0;  // set before engineDone

    // The window to wake, which outlives the engine's thread, and whether it wants each frame (it
    // is visible). A wake already on its way is not sent again.
    HWND window = nullptr;
    std::atomic<bool> wantsFrames{false};
    std::atomic<bool> wakePending{false};

    // The measuring hook's figures of the engine's timing, when it is on, since the window last took
    // them: the latest waking after a retrace's tick, in nanoseconds; retraces missed, in all.
    bool timing = false;
    std::atomic<long long> latestWaking{0};
    std::atomic<long> missedRetraces{0};

    // Keystrokes waiting in the keyboard buffer.
    std::atomic<int> keystrokes{0};
    std::mutex keyMutex;
    std::condition_variable keyArrived;

    void AddKeystroke() {
        {
            const std::lock_guard<std::mutex> lock(keyMutex);
            keystrokes.fetch_add(1);
        }
        keyArrived.notify_all();
    }

    // Waits until at least `count` keystrokes are waiting.
    void WaitForKeystrokes(int count) {
        std::unique_lock<std::mutex> lock(keyMutex);
        keyArrived.wait(lock, [&] { return keystrokes.load() >= count; });
    }

    void Wake() {
        if (wakePending.exchange(true)) return;
        if (!PostMessageW(window, kWakeMessage, 0, 0)) wakePending.store(false);
    }

    static void KeepLongest(std::atomic<long long>& longest, long long value) {
        long long seen = longest.load(std::memory_order_relaxed);
        while (value > seen && !longest.compare_exchange_weak(seen, value, std::memory_order_relaxed)) {
        }
    }
};

}  // namespace tunnel::windows
