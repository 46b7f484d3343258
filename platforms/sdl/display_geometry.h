// The displays the window may go on, as SDL knows them.
#pragma once

#include "desktop/desktop_options.h"
#include "desktop/picture_layout.h"

namespace tunnel::desktop {

// All the displays together: no window needs to be larger.
Box DesktopBounds();

// What a window may take of the display: without the panels and docks where SDL knows them.
Box UsableBounds(int display);

}  // namespace tunnel::desktop
