// Ctrl+F5 in a window of the Linux programs: the frame on the display, written as `tunnelcap --png`
// writes a frame (an indexed 320x200 PNG of the screen page with the program's palette, by the same
// encoder), named <program>-<frame>.png (desktop/screenshot_name.h). An existing file is never
// replaced: the name then gets -2, -3 and so on.
#pragma once

#include <string>
#include <string_view>

#include "desktop/frame_mailbox.h"
#include "desktop/screenshot_name.h"

namespace tunnel::captures {

// Writes the frame into `folder` (empty: the current folder). True with `name` set to the name
// written; false with `error` set to one line telling why nothing was written.
bool WriteScreenshot(std::string_view program, const desktop::ShownFrame& frame, const std::string& folder,
                     std::string& name, std::string& error);

}  // namespace tunnel::captures
