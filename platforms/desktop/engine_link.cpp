#include "engine_link.h"

#include <chrono>

namespace tunnel::desktop {

void EngineLink::Wake() {
    if (!wake.post || wakePending.exchange(true)) return;
    if (!wake.post(wake.target)) wakePending.store(false);
}

void EngineLink::AddKeystroke() {
    {
        const std::lock_guard<std::mutex> lock(keyMutex);
        keystrokes.fetch_add(1);
    }
    keyArrived.notify_all();
}

void EngineLink::WaitForKeystrokes(int count) {
    std::unique_lock<std::mutex> lock(keyMutex);
    while (keystrokes.load() < count) keyArrived.wait_for(lock, std::chrono::milliseconds(100));
}

void EngineLink::TakeKeystroke() {
    WaitForKeystrokes(1);
    keystrokes.fetch_sub(1);
}

void EngineLink::NoteHandOver(long long nanoseconds) {
    KeepLongest(longestHandOver, nanoseconds);
    handOverTotal.fetch_add(nanoseconds, std::memory_order_relaxed);
    handOvers.fetch_add(1, std::memory_order_relaxed);
}

void EngineLink::KeepLongest(std::atomic<long long>& longest, long long value) {
    long long seen = longest.load(std::memory_order_relaxed);
    while (value > seen && !longest.compare_exchange_weak(seen, value, std::memory_order_relaxed)) {
    }
}

}  // namespace tunnel::desktop
