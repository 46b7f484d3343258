#include "frame_mailbox.h"

#include <cstring>

namespace tunnel::desktop {

void FrameMailbox::Publish(const std::uint8_t* pixels, const std::uint8_t* palette, long number) {
    const std::lock_guard<std::mutex> lock(mutex_);
    std::memcpy(newest_.pixels.data(), pixels, kPageBytes);
    std::memcpy(newest_.palette.data(), palette, kPaletteBytes);
    newest_.number = number;
}

bool FrameMailbox::TakeNewer(ShownFrame& frame) const {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (newest_.number <= frame.number) return false;
    frame = newest_;
    return true;
}

}  // namespace tunnel::desktop
