// The flat triangle rasteriser.
#pragma once

#include <cstdint>

#include "page.h"

namespace tunnel {

// The rasteriser's input: three vertices in whole screen pixels, anywhere in the 32-bit plane.
struct TriangleVertices {
    std::int32_t x1, y1, x2, y2, x3, y3;
};

// Edge positions are pixels with 12 fraction bits: x is scaled by this, and a position divided by
// it (truncating toward zero) is a column.
inline constexpr std::int32_t kSubpixelScale = 4096;

// Fills the triangle in `vertices` with the low 8 bits of colour, clipped to the page, one span
// per row from the top down, handed to the page as runs of rows (DrawSpans, machine.h).
// subpixelScale must be kSubpixelScale.
void FillTriangle(const TriangleVertices& vertices, std::int32_t subpixelScale, std::int32_t colour,
                  FrameBuffer page);

}  // namespace tunnel
