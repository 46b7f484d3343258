/*
 * Attempts below 2 all give the plain name; frame 120 at attempt 3 ends in -120-3.png.
 */
#include "screenshot_name.h"

namespace tunnel::desktop {

std::string ScreenshotName(std::string_view program, long frame, int attempt) {
    std::string name = std::string(program) + "-" + std::to_string(frame);
    if (attempt > 1) name += "-" + std::to_string(attempt);
    return name + ".png";
}

}  // namespace tunnel::desktop
