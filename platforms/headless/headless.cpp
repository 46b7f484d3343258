/*
 * Carries out the program's machine calls on the fields of Platform alone. Log stamps a call with
 * the retraces counted so far, which places mode and palette changes between retraces. WaitRetrace
 * and ShowScreenPage advance the counters, and KeyAvailable picks the scheduled keys by the count
 * of shown frames.
 */
#include "headless.h"

#include <cstdio>
#include <new>

#include "machine.h"

namespace tunnel {

namespace {

void Log(Platform& platform, Platform::CallKind kind, int value) {
    platform.calls.push_back({kind, value, platform.retraces});
}

}  // namespace

std::vector<int> ModeSwitches(const Platform& platform) {
    std::vector<int> modes;
    for (const Platform::Call& call : platform.calls) {
        if (call.kind == Platform::CallKind::SetVideoMode) modes.push_back(call.value);
    }
    return modes;
}

void SetVideoMode(Platform& platform, std::uint8_t mode) {
    Log(platform, Platform::CallKind::SetVideoMode, mode);
    platform.mode = mode;
}

void SetDacEntry(Platform& platform, std::uint8_t index, std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
    Log(platform, Platform::CallKind::SetDacEntry, index);
    platform.palette[index * 3] = red;
    platform.palette[index * 3 + 1] = green;
    platform.palette[index * 3 + 2] = blue;
}

void WaitRetrace(Platform& platform) {
    ++platform.retraces;
    // Counted first, so the callback sees 1 at the first retrace.
    if (platform.onRetrace) platform.onRetrace(platform);
}

FrameBuffer ScreenPage(Platform& platform) { return {platform.screen.data()}; }

bool TakePageMemory(Platform& platform, FrameBuffer& page) {
    if (platform.failAllocation) {
        Log(platform, Platform::CallKind::TakePageMemory, 0);
        return false;
    }
    // The heap owns the block and the page only borrows it, so the page is valid while the
    // platform lives. Its bytes start uninitialised; a failed allocation leaves a null entry.
    auto& block = platform.heap.emplace_back(new (std::nothrow) std::uint8_t[kPageBytes]);
    Log(platform, Platform::CallKind::TakePageMemory, block != nullptr);
    page.pixels = block.get();
    return block != nullptr;
}

void ShowScreenPage(Platform& platform) {
    ++platform.framesShown;
    // Copied before the callback, whose changes to the screen therefore miss this frame's copy.
    if (platform.keepFrames) platform.frames.emplace_back(platform.screen.begin(), platform.screen.end());
    if (platform.onFrameShown) platform.onFrameShown(platform);
}

bool KeyAvailable(Platform& platform) {
    // Entries stay in the map: a second call before the next ShowScreenPage would queue the same
    // keys again.
    const auto arriving = platform.keysAtFrame.equal_range(platform.framesShown);
    for (auto key = arriving.first; key != arriving.second; ++key) platform.keyboard.push_back(key->second);
    return !platform.keyboard.empty();
}

void ReadKeystroke(Platform& platform) {
    // An empty buffer logs -1 and returns without waiting.
    Log(platform, Platform::CallKind::ReadKeystroke, platform.keyboard.empty() ? -1 : platform.keyboard.front());
    if (!platform.keyboard.empty()) platform.keyboard.pop_front();
}

void ReportFailure(Platform& platform, const char* program, const char* reason) {
    Log(platform, Platform::CallKind::ReportFailure, 0);
    platform.failure = std::string(program) + ": " + reason;
}

}  // namespace tunnel
