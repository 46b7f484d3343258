#include "presentation_pace.h"

namespace tunnel::desktop {

RefreshClock::time_point NextLook(RefreshClock::time_point first, RefreshClock::time_point now) {
    // The next refresh whose frame has not been looked for yet.
    return NextRefresh(first, now - kFrameMargin) + kFrameMargin;
}

}  // namespace tunnel::desktop
