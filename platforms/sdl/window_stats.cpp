#include "window_stats.h"

#include <algorithm>

namespace tunnel::desktop {

namespace {

constexpr auto kEvery = std::chrono::seconds(1);

double SecondsOnTheClock(std::chrono::steady_clock::time_point time) {
    return std::chrono::duration<double>(time.time_since_epoch()).count();
}

}  // namespace

WindowStats::~WindowStats() {
    if (file_) std::fclose(file_);
}

void WindowStats::Open(const std::string& path, const PresentationPlan& plan, const RendererReport& renderer,
                       bool vsyncGranted) {
    if (path.empty() || !(file_ = std::fopen(path.c_str(), "w"))) return;
    if (plan.path == PresentPath::WindowSurface) {
        std::fprintf(file_, "path=surface renderer=%s gl=\"%s\" vsync=off\n",
                     renderer.created ? renderer.name.c_str() : "none", renderer.glRenderer.c_str());
    } else {
        std::fprintf(file_, "path=renderer renderer=%s gl=\"%s\" vsync=%s\n", renderer.name.c_str(),
                     renderer.glRenderer.c_str(), !plan.vsync ? "off" : vsyncGranted ? "on" : "refused");
    }
    std::fflush(file_);
    next_ = Clock::now();
}

void WindowStats::Write(Clock::time_point now, const WindowFigures& figures, EngineLink& link) {
    if (!file_) return;
    // (The total and the count are taken a moment apart: a hand-over between them moves the mean by
    // a seventieth at most.)
    const long long handOverTotal = link.handOverTotal.exchange(0);
    const long handOvers = link.handOvers.exchange(0);
    const long drawn = link.framesDrawn.load();
    const double drawnAt = static_cast<double>(link.newestFrameNanos.load()) * 1e-9;
    std::fprintf(file_,
                 "t=%.6f drawn=%ld drawn_t=%.6f presents=%ld shown=%ld frame=%ld window=%dx%d picture=%dx%d+%d+%d "
                 "visible=%d cursor=%s recording=%d handover_max_us=%.1f handover_mean_us=%.1f waking_max_us=%.1f "
                 "missed=%ld keys=%ld keystrokes=%ld\n",
                 SecondsOnTheClock(now), drawn, drawnAt, figures.presents, figures.framesPresented, figures.frame,
                 figures.width, figures.height, figures.picture.w, figures.picture.h, figures.picture.x,
                 figures.picture.y, figures.visible ? 1 : 0, figures.cursorHidden ? "hidden" : "shown",
                 figures.recording ? 1 : 0, static_cast<double>(link.longestHandOver.exchange(0)) * 1e-3,
                 static_cast<double>(handOverTotal) * 1e-3 / static_cast<double>(std::max(handOvers, 1L)),
                 static_cast<double>(link.latestWaking.exchange(0)) * 1e-3, link.missedRetraces.load(), figures.keyPresses,
                 figures.keystrokes);
    std::fflush(file_);
    next_ += kEvery;
    if (next_ <= now) next_ = now + kEvery;
}

}  // namespace tunnel::desktop
