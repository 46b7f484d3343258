// The flat triangle rasteriser.
#include "rasteriser.h"

#include "arith.h"
#include "machine.h"

namespace tunnel {

namespace {

constexpr std::int32_t kLastColumn = kPageWidth - 1;
constexpr std::int32_t kLastRow = kPageHeight - 1;

struct Vertex {
    std::int32_t x, y;
};

// x in pixels with 12 fraction bits.
constexpr std::int32_t Scaled(std::int32_t x) { return WrapMul(x, kSubpixelScale); }

// Change of an edge's position per row, for an edge from upper to lower over `rows` (> 0) rows.
constexpr std::int32_t EdgeStep(std::int32_t upperX, std::int32_t lowerX, std::int32_t rows) {
    return Div(WrapSub(Scaled(lowerX), Scaled(upperX)), rows);
}

struct Edges {
    std::int32_t left, right;          // positions on the current row
    std::int32_t leftStep, rightStep;  // per row
    std::int32_t row;
};

// Moves both edges `rows` rows down at once.
[[gnu::always_inline]] inline void Skip(Edges& edges, std::int32_t rows) {
    edges.left = WrapAdd(edges.left, WrapMul(rows, edges.leftStep));
    edges.right = WrapAdd(edges.right, WrapMul(rows, edges.rightStep));
    edges.row = WrapAdd(edges.row, rows);
}

constexpr bool OnColumns(std::int32_t x) { return x >= 0 && x <= kLastColumn; }

// Swaps the two vertices if the upper one is strictly lower.
void Order(Vertex& upper, Vertex& lower) {
    if (upper.y > lower.y) {
        const Vertex swapped = upper;
        upper = lower;
        lower = swapped;
    }
}

// Draws the rows from the current one up to, not including, `end` (<= 200) through the page's
// DrawSpans, and moves the edges down to `end`. Where the truncated edges cross, the span is passed
// on as it is and draws nothing, as for a span crossed by one column.
[[gnu::always_inline]] inline void FillRows(Edges& edges, std::int32_t end, std::uint8_t colour, bool inside, FrameBuffer page) {
    if (edges.row >= end) return;
    DrawSpans({edges.left, edges.right, edges.leftStep, edges.rightStep, static_cast<std::int16_t>(edges.row),
               static_cast<std::int16_t>(end), colour, inside},
              page);
    Skip(edges, WrapSub(end, edges.row));
}

}  // namespace

void FillTriangle(const TriangleVertices& v, std::int32_t subpixelScale, std::int32_t colour, FrameBuffer page) {
    // subpixelScale is kSubpixelScale, set once at start-up; the rows divide by the constant.
    (void)subpixelScale;
    if (v.y1 == v.y2 && v.y1 == v.y3) return;
    if (v.x1 == v.x2 && v.x1 == v.x3) return;
    if (v.x1 < 0 && v.x2 < 0 && v.x3 < 0) return;
    if (v.x1 > kLastColumn && v.x2 > kLastColumn && v.x3 > kLastColumn) return;

    // Sort by y; vertices with equal y keep their order.
    Vertex top{v.x1, v.y1}, middle{v.x2, v.y2}, bottom{v.x3, v.y3};
    Order(top, middle);
    Order(middle, bottom);
    Order(top, middle);

    if (top.y > kLastRow || bottom.y < 0) return;

    const auto spanColour = static_cast<std::uint8_t>(colour);
    // With all three vertices on the page's columns every edge position between them is too, so
    // no row needs clamping.
    const bool inside = OnColumns(v.x1) && OnColumns(v.x2) && OnColumns(v.x3);
    Edges edges;

    if (middle.y == top.y) {
        // Flat top: both edges run down to the bottom vertex.
        const std::int32_t rows = WrapSub(bottom.y, top.y);
        const Vertex& left = top.x < middle.x ? top : middle;
        const Vertex& right = top.x < middle.x ? middle : top;
        edges = {Scaled(left.x), Scaled(right.x), EdgeStep(left.x, bottom.x, rows),
                 EdgeStep(right.x, bottom.x, rows), top.y};
    } else {
        // Apex at the top: the short edge runs to the middle vertex, the long one to the bottom.
        const std::int32_t shortStep = EdgeStep(top.x, middle.x, WrapSub(middle.y, top.y));
        const std::int32_t longStep = EdgeStep(top.x, bottom.x, WrapSub(bottom.y, top.y));
        const bool topOutside = (top.x > middle.x && top.x > bottom.x) || (top.x < middle.x && top.x < bottom.x);
        const bool middleOnLeft = topOutside ? shortStep < longStep : middle.x < bottom.x;
        edges = {Scaled(top.x), Scaled(top.x), middleOnLeft ? shortStep : longStep,
                 middleOnLeft ? longStep : shortStep, top.y};

        if (edges.row < 0) Skip(edges, middle.y >= 0 ? WrapNeg(edges.row) : WrapSub(middle.y, edges.row));
        if (middle.y > kPageHeight) middle.y = bottom.y = kPageHeight;
        FillRows(edges, middle.y, spanColour, inside, page);

        // From the middle vertex on, its side follows the edge middle -> bottom.
        if (bottom.y > edges.row) {
            const std::int32_t position = Scaled(middle.x);
            const std::int32_t step = EdgeStep(middle.x, bottom.x, WrapSub(bottom.y, edges.row));
            if (middleOnLeft) {
                edges.left = position;
                edges.leftStep = step;
            } else {
                edges.right = position;
                edges.rightStep = step;
            }
        }
    }

    // Lower half.
    if (edges.row > kLastRow) return;
    if (edges.row < 0) Skip(edges, WrapNeg(edges.row));
    if (bottom.y > kPageHeight) bottom.y = kPageHeight;
    FillRows(edges, bottom.y, spanColour, inside, page);
}

}  // namespace tunnel
