// The desktop programs' command line.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "picture_layout.h"

namespace tunnel::desktop {

enum class VsyncChoice {
    Auto,  // in step with the display where it offers vertical sync through a hardware renderer
    On,    // in step with the display, through SDL's renderer, whatever it is
    Off,   // at the mode's 70.086 Hz
};

struct DesktopOptions {
    bool fullscreen = false;
    int windowWidth = 0;  // 0: the size that fits the display
    int windowHeight = 0;
    ScaleMode scale = ScaleMode::Fit;
    PixelAspect aspect = PixelAspect::Monitor;
    VsyncChoice vsync = VsyncChoice::Auto;
    bool help = false;
    bool version = false;
};

// What a desktop platform offers beyond the window, the keys and the picture's options: the
// choice of vertical sync (--vsync) and the video of Ctrl+Alt+F5. A platform without one neither
// takes nor mentions it.
struct DesktopOffers {
    bool vsync = true;
    bool video = true;
};

// The largest window side --window takes: X's own limit on a window's size.
inline constexpr int kLargestWindowSide = 32767;

// The options, or nullopt with `error` set to one line naming what is wrong (without the
// program's name or the usage).
std::optional<DesktopOptions> ParseDesktopOptions(const std::vector<std::string_view>& arguments,
                                                  std::string& error, const DesktopOffers& offers = {});

// One line: the options in brief, for error messages.
std::string UsageLine(std::string_view program, const DesktopOffers& offers = {});
// The --help text.
std::string HelpText(std::string_view program, const DesktopOffers& offers = {});

}  // namespace tunnel::desktop
