// Which way the window shows its frames, decided from what SDL's renderer reports.
//
// A hardware renderer scales the picture for nearly nothing. A software one (Mesa's llvmpipe,
// softpipe or swrast behind OpenGL, or SDL's own software renderer) costs far more than the
// window's own surface, into which the picture is expanded and scaled directly.
#pragma once

#include <string>
#include <string_view>

#include "desktop/desktop_options.h"

namespace tunnel::sdl {

enum class PresentPath {
    WindowSurface,  // the palette expansion and the scaling on the CPU, into the window's surface
    Renderer,       // SDL's renderer: a 320x200 texture, scaled by the renderer
};

// What SDL made when asked for a renderer.
struct RendererReport {
    bool created = false;
    std::string name;        // SDL's name for the driver: opengl, opengles2, software...
    bool accelerated = false;
    std::string glRenderer;  // GL_RENDERER, for the OpenGL drivers
};

bool IsSoftwareRenderer(const RendererReport& report);

struct PresentationPlan {
    PresentPath path = PresentPath::WindowSurface;
    bool vsync = false;  // present in step with the display
};

// `forcedDriver`: SDL_RENDER_DRIVER names a driver, which then is used whatever it is; `report`
// is what that renderer reported, or else what the default renderer did. Vertical sync needs the
// renderer (the window's surface has none); it is used by default where the renderer is hardware.
PresentationPlan ChoosePresentation(desktop::VsyncChoice vsync, bool forcedDriver, const RendererReport& report);

// Whether the path depends on what the default renderer is; else the renderer path is taken.
bool NeedsProbe(desktop::VsyncChoice vsync, bool forcedDriver);

}  // namespace tunnel::sdl
