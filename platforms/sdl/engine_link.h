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
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "desktop/frame_mailbox.h"
#include "window_recording.h"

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

    // Ctrl+Alt+F5's video: the engine offers it every frame it shows.
    WindowRecording* recording = nullptr;

    // The measuring hook's figures of the engine's timing, when it is on: the hand-overs of frames
    // (the mailbox and the recording) and the latest waking after a retrace, since the window last
    // took them, in nanoseconds.
    bool timing = false;
    std::atomic<long long> longestHandOver{0};
    std::atomic<long long> handOverTotal{0};  // and the hand-overs' time together, and their number
    std::atomic<long> handOvers{0};
    std::atomic<long long> latestWaking{0};
    std::atomic<long> missedRetraces{0};  // retraces the main program was too late to wait for, in all

    static void KeepLongest(std::atomic<long long>& longest, long long value) {
        long long seen = longest.load(std::memory_order_relaxed);
        while (value > seen && !longest.compare_exchange_weak(seen, value, std::memory_order_relaxed)) {
        }
    }

    // Keystrokes waiting in the keyboard buffer.
    std::atomic<int> keystrokes{0};
    std::mutex keyMutex;
    std::condition_variable keyArrived;

    // Waking the window for what is not a frame: the mode set, the main program's end. SDL wakes
    // a thread waiting for events through an event sent to a window of the program's; a hack's
    // window is XScreenSaver's, which may be gone by then (and the failure would end the program
    // with Xlib's message as SDL closes), so a hack's window thread is not woken but looks, and
    // has no event for it.
    std::atomic<bool> wakePending{false};
    Uint32 wakeEvent = 0;  // SDL's event type for waking the window's thread; 0 for none

    void AddKeystroke() {
        {
            const std::lock_guard<std::mutex> lock(keyMutex);
            keystrokes.fetch_add(1);
        }
        keyArrived.notify_all();
    }

    void WaitForKeystroke() {
        std::unique_lock<std::mutex> lock(keyMutex);
        // A keystroke counted by a signal's handler comes without a notification: it is seen within
        // the tenth of a second.
        while (keystrokes.load() <= 0) keyArrived.wait_for(lock, std::chrono::milliseconds(100));
    }

    // Wakes the window's thread, unless a wake is on its way already.
    void Wake() {
        if (wakeEvent == 0 || wakePending.exchange(true)) return;
        SDL_Event event{};
        event.type = wakeEvent;
        SDL_PushEvent(&event);
    }
};

}  // namespace tunnel::desktop
