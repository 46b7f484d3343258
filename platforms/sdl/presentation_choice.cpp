#include "sdl/presentation_choice.h"

#include <algorithm>
#include <cctype>

namespace tunnel::sdl {

namespace {

bool Contains(std::string_view text, std::string_view part) {
    const auto lower = [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); };
    return std::search(text.begin(), text.end(), part.begin(), part.end(),
                       [&](char a, char b) { return lower(a) == lower(b); }) != text.end();
}

}  // namespace

bool IsSoftwareRenderer(const RendererReport& report) {
    if (!report.created || !report.accelerated || report.name == "software") return true;
    // Mesa's rasterisers on the CPU, and the fallbacks other systems name so.
    for (std::string_view software : {"llvmpipe", "softpipe", "swrast", "software rasterizer", "software renderer",
                                      "basic render driver"}) {
        if (Contains(report.glRenderer, software)) return true;
    }
    return false;
}

bool NeedsProbe(desktop::VsyncChoice vsync, bool forcedDriver) { return !forcedDriver && vsync != desktop::VsyncChoice::On; }

PresentationPlan ChoosePresentation(desktop::VsyncChoice vsync, bool forcedDriver, const RendererReport& report) {
    if (vsync == desktop::VsyncChoice::On) return {PresentPath::Renderer, true};
    if (forcedDriver) return {PresentPath::Renderer, vsync == desktop::VsyncChoice::Auto && !IsSoftwareRenderer(report)};
    if (IsSoftwareRenderer(report)) return {PresentPath::WindowSurface, false};
    return {PresentPath::Renderer, vsync == desktop::VsyncChoice::Auto};
}

}  // namespace tunnel::sdl
