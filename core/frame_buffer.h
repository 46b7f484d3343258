// A page: 200 rows of 320 colour indices, row-major, pixel (x, y) at offset y * 320 + x.
#pragma once

#include <cstdint>

namespace tunnel {

inline constexpr int kPageWidth = 320;
inline constexpr int kPageHeight = 200;
inline constexpr int kPageBytes = kPageWidth * kPageHeight;

// How a page is reached. On flat-memory machines it is the address of its first byte; in 16-bit
// real mode a page fills a segment of its own, which is all the engine needs to name it. The
// engine never touches page memory itself: it goes through the page operations of graphics.h.
#if defined(TUNNEL_SEGMENTED_PAGES)
struct FrameBuffer {
    std::uint16_t segment;
};
#else
struct FrameBuffer {
    std::uint8_t* pixels;
};
#endif

}  // namespace tunnel
