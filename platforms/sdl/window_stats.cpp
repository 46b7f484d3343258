#include "sdl/window_stats.h"

#include <algorithm>
#include <string>

namespace tunnel::sdl {

namespace {

constexpr auto kEvery = std::chrono::seconds(1);

std::string Size(int width, int height) { return std::to_string(width) + "x" + std::to_string(height); }

}  // namespace

void WriteFirstStats(Window& window, const RendererReport& renderer, bool vsyncGranted) {
    if (!window.stats->On()) return;
    const bool surface = window.plan.path == PresentPath::WindowSurface;
    desktop::HookLine line;
    line.Field("path", surface ? "surface" : "renderer")
        .Field("renderer", renderer.created || !surface ? renderer.name : "none")
        .Field("gl", "\"" + renderer.glRenderer + "\"")
        .Field("vsync", surface || !window.plan.vsync ? "off" : vsyncGranted ? "on" : "refused");
    window.stats->Write(line.text);
    window.statsDue = Clock::now();
}

void WriteStats(Window& window, Clock::time_point now) {
    if (!window.stats->On()) return;
    desktop::EngineLink& link = *window.link;
    // (The total and the count are taken a moment apart: a hand-over between them moves the mean by
    // a seventieth at most.)
    const long long handOverTotal = link.handOverTotal.exchange(0);
    const long handOvers = link.handOvers.exchange(0);
    int width = 0, height = 0;
    if (window.sdlWindow) SDL_GetWindowSize(window.sdlWindow, &width, &height);
    const desktop::Box picture = window.presenter ? window.presenter->Picture() : desktop::Box{};
    desktop::HookLine line;
    line.Fixed("t", std::chrono::nanoseconds(now.time_since_epoch()).count(), 1'000'000'000, 6)
        .Field("drawn", link.framesDrawn.load())
        .Fixed("drawn_t", link.newestFrameNanos.load(), 1'000'000'000, 6)
        .Field("presents", window.presents)
        .Field("shown", window.framesPresented)
        .Field("frame", window.frame.number)
        .Field("window", Size(width, height))
        .Field("picture", Size(picture.w, picture.h) + "+" + std::to_string(picture.x) + "+" + std::to_string(picture.y))
        .Field("visible", Visible(window) ? 1 : 0)
        .Field("cursor", window.cursor.Hidden() ? "hidden" : "shown")
        .Field("recording", window.titleRecording ? 1 : 0)
        .Fixed("handover_max_us", link.longestHandOver.exchange(0), 1000, 1)
        .Fixed("handover_mean_us", handOverTotal / std::max(handOvers, 1L), 1000, 1)
        .Fixed("waking_max_us", link.latestWaking.exchange(0), 1000, 1)
        .Field("missed", link.missedRetraces.load())
        .Field("keys", window.keyPresses)
        .Field("keystrokes", window.keystrokes);
    window.stats->Write(line.text);
    window.statsDue += kEvery;
    if (window.statsDue <= now) window.statsDue = now + kEvery;
}

}  // namespace tunnel::sdl
