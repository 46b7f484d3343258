// The flat triangle rasteriser.
#pragma once

#include <cstdint>

#include "frame_buffer.h"

namespace tunnel {

// The rasteriser's input: three vertices in whole screen pixels, anywhere in the 32-bit plane.
struct TriangleVertices {
    std::int32_t x1, y1, x2, y2, x3, y3;
};

// An edge of triangles, set up by the first triangle that needs it and shared by the others that
// have it: its step per row from its upper end down, and its position on the first of its rows
// that is on the page or below it (the upper end's row, or row 0). Both depend on the two ends
// alone, not on the triangle (the upper end is the one with the lower y), so a triangle that takes
// them from another one draws what it would have drawn with its own. A record starts unknown.
struct TriangleEdge {
    std::int32_t step;
    std::int32_t start;
    bool known;
};

// A triangle's edges: opposite[j] joins the two vertices other than vertex j + 1 (opposite[0]
// joins vertices 2 and 3).
struct TriangleEdges {
    TriangleEdge* opposite[3];
};

// Fills the triangle in `vertices` with the low 8 bits of colour, clipped to the page, one span
// per row from the top down, handed to the page as runs of rows (DrawSpans, machine.h).
void FillTriangle(const TriangleVertices& vertices, std::int32_t colour, FrameBuffer page);
// The same, with the triangle's edges kept by the caller: an edge it needs that is not known yet is
// set up (and marked known) for the triangles after it.
void FillTriangle(const TriangleVertices& vertices, std::int32_t colour, const TriangleEdges& edges,
                  FrameBuffer page);

}  // namespace tunnel
