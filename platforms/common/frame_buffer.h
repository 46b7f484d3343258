// A page on a machine whose pages are plain memory: the address of its first byte.
#pragma once

#include <cstdint>

namespace tunnel {

struct FrameBuffer {
    std::uint8_t* pixels;
};

}  // namespace tunnel
