// A page: 200 rows of 320 colour indices, row-major, pixel (x, y) at offset y * 320 + x. Its size
// is all that a page is outside the engine and the platforms; how the engine names one is
// FrameBuffer (frame_buffer.h).
#pragma once

namespace tunnel {

inline constexpr int kPageWidth = 320;
inline constexpr int kPageHeight = 200;
inline constexpr int kPageBytes = kPageWidth * kPageHeight;

}  // namespace tunnel
