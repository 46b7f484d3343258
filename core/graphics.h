// The graphics core: page operations and the flat triangle rasteriser.
#pragma once

#include <cstdint>

#include "frame_buffer.h"

namespace tunnel {

struct Platform;

// Page operations: plain forward stores, the only way anything reaches a page's memory. The flat
// versions are in flat_pages.cpp; a platform whose pages are not plain memory supplies its own.
//
// FillPage: all 64000 bytes := colour, as 32000 stores of a 16-bit word.
void FillPage(std::uint8_t colour, FrameBuffer page);
// CopyPage: destination := source, as 16000 moves of 32 bits. The two pages are distinct.
void CopyPage(FrameBuffer source, FrameBuffer destination);
// DrawSpan: pixels x1..x2 of row y := colour, left to right. The caller keeps 0 <= x1, x2 <= 319
// and 0 <= y <= 199; x2 < x1 draws nothing.
void DrawSpan(std::int16_t x1, std::int16_t x2, std::int16_t y, std::uint8_t colour, FrameBuffer page);
// StorePixel: the byte at offset (0..63999) := colour.
void StorePixel(std::uint16_t offset, std::uint8_t colour, FrameBuffer page);

// The off-screen page: heap memory from the platform, cleared to colour 0. False when the heap
// cannot supply it.
bool AllocPage(Platform& platform, FrameBuffer& page);

// The rasteriser's input: three vertices in whole screen pixels, anywhere in the 32-bit plane.
struct TriangleVertices {
    std::int32_t x1, y1, x2, y2, x3, y3;
};

// The divisor that turns an edge position (pixels with 12 fraction bits) into a column.
inline constexpr std::int32_t kSubpixelScale = 4096;

// Fills the triangle in `vertices` with the low 8 bits of colour, clipped to the page, one span
// per row from the top down. subpixelScale must be kSubpixelScale.
void FillTriangle(const TriangleVertices& vertices, std::int32_t subpixelScale, std::int32_t colour,
                  FrameBuffer page);

}  // namespace tunnel
