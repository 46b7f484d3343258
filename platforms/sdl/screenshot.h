// Ctrl+F5: the frame on the display, written as `tunnelcap --png` writes a frame (an indexed
// 320x200 PNG of the screen page with the program's palette, by the same encoder), named
// <program>-<frame>.png in the current folder. An existing file is never replaced: the name
// then gets -2, -3 and so on.
#pragma once

#include <string>
#include <string_view>

#include "desktop/frame_mailbox.h"
#include "desktop/screenshot_name.h"

namespace tunnel::desktop {

// Writes the frame into `folder` (empty: the current folder). True with `name` set to the name
// written; false with `error` set to one line telling why nothing was written.
bool WriteScreenshot(std::string_view program, const ShownFrame& frame, const std::string& folder, std::string& name,
                     std::string& error);

// Ctrl+F5 in the window: the frame written into the current folder, and one line on standard
// error naming it with the tunnelcap command that renders it at any size in the window's shape
// (desktop/rerender_command.h), or telling why nothing was written.
void TakeScreenshot(const char* program, const ShownFrame& frame, PixelAspect aspect);

}  // namespace tunnel::desktop
