// Ctrl+F5's file names, on every desktop platform: <program>-<frame>.png, and where that is taken
// <program>-<frame>-2.png, -3 and so on. A screenshot never replaces a file.
#pragma once

#include <string>
#include <string_view>

namespace tunnel::desktop {

// The most names tried for one screenshot.
inline constexpr int kMostScreenshotNames = 9999;

// The names tried for a frame, in order: attempt 1 is <program>-<frame>.png, attempt n > 1
// <program>-<frame>-n.png.
std::string ScreenshotName(std::string_view program, long frame, int attempt);

}  // namespace tunnel::desktop
