// What the engine's thread and the window's thread share.
//
// The main program runs on a thread of its own, paced by the mode's 70.086 Hz clock alone; the
// window (SDL's events and the presenting, which may wait for the display's refresh) stays on the
// program's main thread. Neither waits for the other: the engine leaves each frame in the
// mailbox at its refresh, and the window, which knows the refreshes' times, takes the newest
// then, or when it can show one.
#pragma once

#include <SDL.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "frame_mailbox.h"

namespace tunnel::desktop {

struct EngineLink {
    FrameMailbox frames;
    std::atomic<long> framesDrawn{0};            // the number of the newest frame left in the mailbox
    std::atomic<long long> newestFrameNanos{0};  // when its retrace began, on the steady clock

    // The video mode the main program last set (0 before the first), and when the mode's first
    // refresh began, on the steady clock.
    std::atomic<int> mode{0};
    std::atomic<long long> firstRefreshNanos{0};
    std::atomic<bool> engineDone{false};
    int exitCode = 0;  // set before engineDone

    // Keystrokes waiting in the keyboard buffer.
    std::atomic<int> keystrokes{0};
    std::mutex keyMutex;
    std::condition_variable keyArrived;

    // Waking the window for what is not a frame: the mode set, the main program's end.
    std::atomic<bool> wakePending{false};
    Uint32 wakeEvent = 0;  // SDL's event type for waking the window's thread

    void AddKeystroke() {
        {
            const std::lock_guard<std::mutex> lock(keyMutex);
            keystrokes.fetch_add(1);
        }
        keyArrived.notify_all();
    }

    void WaitForKeystroke() {
        std::unique_lock<std::mutex> lock(keyMutex);
        keyArrived.wait(lock, [this] { return keystrokes.load() > 0; });
    }

    // Wakes the window's thread, unless a wake is on its way already.
    void Wake() {
        if (wakePending.exchange(true)) return;
        SDL_Event event{};
        event.type = wakeEvent;
        SDL_PushEvent(&event);
    }
};

}  // namespace tunnel::desktop
