/*
 * Obtains the off-screen page's memory, then clears it only on success.
 */
#include "graphics.h"
#include "platform.h"

namespace tunnel {

bool AllocPage(Platform& platform, FrameBuffer& page) {
    if (!TakePageMemory(platform, page)) return false;
    FillPage(0, page);
    return true;
}

}  // namespace tunnel
