// A page: 200 rows of 320 colour indices, row-major, pixel (x, y) at offset y * 320 + x.
#pragma once

// How a page is named is the platform's: its frame_buffer.h defines FrameBuffer, an address where
// pages are plain memory, a segment in real mode. The engine never touches page memory itself; it
// goes through the page operations of machine.h.
#include "frame_buffer.h"

namespace tunnel {

inline constexpr int kPageWidth = 320;
inline constexpr int kPageHeight = 200;
inline constexpr int kPageBytes = kPageWidth * kPageHeight;

}  // namespace tunnel
