// The desktop programs' command line.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "picture_layout.h"
#include "process/command_help.h"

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

    // As an XScreenSaver hack: -root (XScreenSaver's window, else the root window) or -window-id.
    bool root = false;
    unsigned long windowId = 0;  // 0: none given
    bool Screensaver() const { return root || windowId != 0; }
};

// What a desktop platform offers beyond the window, the keys and the picture's options: the
// choice of vertical sync (--vsync), the video of Ctrl+Shift+F5, and running as an XScreenSaver
// hack (-root, -window-id). A platform without one neither takes nor mentions it.
struct DesktopOffers {
    bool vsync = true;
    bool video = true;
    bool xscreensaver = true;
};

// The largest window side --size takes: X's own limit on a window's size.
inline constexpr int kLargestWindowSide = 32767;

// The largest X resource id: the protocol's ids have 29 bits.
inline constexpr unsigned long kLargestWindowId = 0x1FFFFFFF;

// The options, or nullopt with `error` set to one line naming what is wrong (without the
// program's name or the usage).
std::optional<DesktopOptions> ParseDesktopOptions(const std::vector<std::string_view>& arguments,
                                                  std::string& error, const DesktopOffers& offers = {});

// An X window id as XScreenSaver writes one (0x2a00007, in hexadecimal) or in decimal; false for
// anything else, 0 included.
bool ParseWindowId(std::string_view text, unsigned long& id);

// The X window a hack draws into: -window-id's (even with -root, as xscreensaver-settings gives
// both for its preview); else with -root the one XScreenSaver names in
// XSCREENSAVER_WINDOW (`environment`: its value, or null when it is not set); 0 for the screen's
// root window. False with `error` set to one line when XSCREENSAVER_WINDOW names no window.
bool ScreensaverWindowId(const DesktopOptions& options, const char* environment, unsigned long& window,
                       std::string& error);

// A program's help: its options, keys and (where offered) XScreenSaver's options with their text.
// --help prints it, and its man page and bash completion are made from it.
CommandHelp DesktopHelp(std::string_view program, const DesktopOffers& offers = {});
// One line: the options in brief, for error messages.
std::string UsageLine(std::string_view program, const DesktopOffers& offers = {});
// The --help text.
std::string HelpText(std::string_view program, const DesktopOffers& offers = {});
// The --version text: the program, its version and, in brackets, what it runs on (`system`).
std::string VersionText(std::string_view program, std::string_view system);

}  // namespace tunnel::desktop
