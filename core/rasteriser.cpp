// The flat triangle rasteriser.
#include "rasteriser.h"

#include "arith.h"
#include "machine.h"
#include "page.h"

namespace tunnel {

namespace {

constexpr std::int32_t kLastColumn = kPageWidth - 1;
constexpr std::int32_t kLastRow = kPageHeight - 1;

struct Vertex {
    std::int32_t x, y;
};

// x as an edge position.
constexpr std::int32_t Scaled(std::int32_t x) { return WrapMul(x, kSubpixelScale); }

// Change of an edge's position per row, for an edge from upper to lower over `rows` (> 0) rows.
constexpr std::int32_t EdgeStep(std::int32_t upperX, std::int32_t lowerX, std::int32_t rows) {
    return Div(WrapSub(Scaled(lowerX), Scaled(upperX)), rows);
}

// A half of a triangle: its rows first..end-1 and its edges' positions on row `first`.
struct Edges {
    std::int32_t left, right;          // positions on row `first`
    std::int32_t leftStep, rightStep;  // per row
    std::int32_t first, end;
};

// An edge's position on `row`, for an edge through column x (whole) on row y: x * kSubpixelScale +
// (row - y) * step, wrapping, as the position stepped row by row from there would be.
constexpr std::int32_t PositionOn(std::int32_t row, std::int32_t x, std::int32_t y, std::int32_t step) {
    return WrapAdd(Scaled(x), WrapMul(WrapSub(row, y), step));
}

// Swaps the numbers of the two vertices if the upper one is strictly lower.
[[gnu::always_inline]] inline void Order(const Vertex (&vertices)[3], int& upper, int& lower) {
    if (vertices[upper].y > vertices[lower].y) {
        const int swapped = upper;
        upper = lower;
        lower = swapped;
    }
}

// Positions whose columns lie on the page and equal their shift: 0 <= position < kColumnsEnd. Below
// kOffLeft a column lies left of the page, from kColumnsEnd on right of it; a position between
// kOffLeft and 0 truncates to column 0, as any position below 0 clamps to it.
constexpr std::int32_t kColumnsEnd = kPageWidth * kSubpixelScale;
constexpr std::int32_t kOffLeft = -kSubpixelScale + 1;

constexpr bool OnColumns(std::int64_t position) { return position >= 0 && position < kColumnsEnd; }
constexpr bool Fits32(std::int64_t position) { return position >= INT32_MIN && position <= INT32_MAX; }

// One edge over the rows of a run: its positions from `first` on, `step` apart, up to `last`.
struct EdgeRows {
    std::int32_t first, step;
    std::int64_t last;
};

// The first row of the run on the other side of `threshold` than the run's first row, for an edge
// whose first and last positions lie on different sides of it (position < threshold on one, not on
// the other). Its positions are linear and within 32 bits, so that row is the one found by division:
// 0 < row < the run's rows.
std::int32_t CrossingRow(const EdgeRows& edge, std::int32_t threshold) {
    if (edge.step > 0) {
        // The first position at or above the threshold.
        const std::uint32_t distance = static_cast<std::uint32_t>(threshold) - static_cast<std::uint32_t>(edge.first);
        const auto step = static_cast<std::uint32_t>(edge.step);
        return static_cast<std::int32_t>(distance / step + (distance % step != 0));
    }
    // The first position below the threshold.
    const std::uint32_t distance = static_cast<std::uint32_t>(edge.first) - static_cast<std::uint32_t>(threshold);
    const std::uint32_t step = 0u - static_cast<std::uint32_t>(edge.step);
    return static_cast<std::int32_t>(distance / step + 1);
}

// Where an edge position lies with respect to the page's columns on the rows of a piece: its
// position and step in a run marked inside (a clamped column is a constant position), and whether
// its column lies left or right of the page.
struct Side {
    std::int32_t position, step;
    bool offLeft, offRight;
};

Side SideOf(std::int32_t position, std::int32_t step) {
    if (position < 0) return {0, 0, position < kOffLeft, false};
    if (position >= kColumnsEnd) return {(kPageWidth - 1) * kSubpixelScale, 0, false, true};
    return {position, step, false, false};
}

// Rows of a run that crosses the page's sides, cut where either edge crosses one of the positions
// at which its clamped column or the row's test changes: each piece is either wholly off the page
// (not drawn), or drawn as a run marked inside, whose clamped columns are constant positions.
[[gnu::noinline]] void DrawClippedRows(const Edges& edges, std::int32_t rows, const EdgeRows (&sides)[2],
                                     std::uint8_t colour, FrameBuffer page) {
    constexpr std::int32_t kThresholds[3] = {kOffLeft, 0, kColumnsEnd};
    std::int32_t cuts[2 + 2 * 3];
    int count = 0;
    cuts[count++] = 0;
    for (const EdgeRows& edge : sides) {
        for (const std::int32_t threshold : kThresholds) {
            if ((edge.first < threshold) == (edge.last < threshold)) continue;
            const std::int32_t row = CrossingRow(edge, threshold);
            int at = count++;
            for (; cuts[at - 1] > row; --at) cuts[at] = cuts[at - 1];
            cuts[at] = row;
        }
    }
    cuts[count++] = rows;
    for (int piece = 0; piece + 1 < count; ++piece) {
        const std::int32_t from = cuts[piece];
        const std::int32_t to = cuts[piece + 1];
        if (from == to) continue;
        const Side left = SideOf(WrapAdd(edges.left, WrapMul(from, edges.leftStep)), edges.leftStep);
        const Side right = SideOf(WrapAdd(edges.right, WrapMul(from, edges.rightStep)), edges.rightStep);
        if ((left.offLeft && right.offLeft) || (left.offRight && right.offRight)) continue;
        DrawSpans({left.position, right.position, left.step, right.step, static_cast<std::int16_t>(edges.first + from),
                   static_cast<std::int16_t>(edges.first + to), colour, true},
                  page);
    }
}

// Draws the rows from the current one up to, not including, `end` (<= 200) through the page's
// DrawSpans, and moves the edges down to `end`. Where the truncated edges cross, the span is passed
// on as it is and draws nothing, as for a span crossed by one column.
//
// A run whose positions all lie on the page's columns goes to the page marked inside: one of a
// triangle whose vertices do (`inside`), or one whose first and last rows do, as positions change
// linearly. So do the pieces of one that crosses the page's sides. Only positions that would leave
// 32 bits, where the edges wrap around, go to the page as they are, for it to clamp row by row.
[[gnu::always_inline]] inline void FillRows(const Edges& edges, std::uint8_t colour, bool inside, FrameBuffer page) {
    if (edges.first >= edges.end) return;
    const std::int32_t rows = edges.end - edges.first;
    if (!inside) {
        const EdgeRows sides[2] = {
            {edges.left, edges.leftStep, edges.left + std::int64_t{rows - 1} * edges.leftStep},
            {edges.right, edges.rightStep, edges.right + std::int64_t{rows - 1} * edges.rightStep}};
        inside = OnColumns(edges.left) && OnColumns(sides[0].last) && OnColumns(edges.right) && OnColumns(sides[1].last);
        if (!inside && Fits32(sides[0].last) && Fits32(sides[1].last)) {
            DrawClippedRows(edges, rows, sides, colour, page);
            return;
        }
    }
    DrawSpans({edges.left, edges.right, edges.leftStep, edges.rightStep, static_cast<std::int16_t>(edges.first),
               static_cast<std::int16_t>(edges.end), colour, inside},
              page);
}

// The edge from `upper` down to `lower` (upper.y < lower.y), set up here if it is not known yet:
// its step and its position on row max(upper.y, 0), the invariant of the stepping applied to the
// rows above the page in one multiplication. Every triangle that has the edge names the same end
// as its upper one, the one with the lower y, so it sets the edge up as any other would.
[[gnu::always_inline]] inline const TriangleEdge& EdgeOf(TriangleEdge& edge, Vertex upper, Vertex lower) {
    if (!edge.known) {
        edge.step = EdgeStep(upper.x, lower.x, WrapSub(lower.y, upper.y));
        edge.start = upper.y >= 0 ? Scaled(upper.x) : PositionOn(0, upper.x, upper.y, edge.step);
        edge.known = true;
    }
    return edge;
}

}  // namespace

void FillTriangle(const TriangleVertices& v, std::int32_t colour, FrameBuffer page) {
    TriangleEdge edges[3] = {};
    FillTriangle(v, colour, TriangleEdges{{&edges[0], &edges[1], &edges[2]}}, page);
}

void FillTriangle(const TriangleVertices& v, std::int32_t colour, const TriangleEdges& edges, FrameBuffer page) {
    if (v.y1 == v.y2 && v.y1 == v.y3) return;
    if (v.x1 == v.x2 && v.x1 == v.x3) return;
    if (v.x1 < 0 && v.x2 < 0 && v.x3 < 0) return;
    if (v.x1 > kLastColumn && v.x2 > kLastColumn && v.x3 > kLastColumn) return;

    // Sort by y; vertices with equal y keep their order. Each vertex keeps its number, which names
    // the edge opposite it.
    const Vertex vertices[3] = {{v.x1, v.y1}, {v.x2, v.y2}, {v.x3, v.y3}};
    int t = 0, m = 1, b = 2;
    Order(vertices, t, m);
    Order(vertices, m, b);
    Order(vertices, t, m);
    const Vertex top = vertices[t], middle = vertices[m], bottom = vertices[b];

    if (top.y > kLastRow || bottom.y < 0) return;

    const auto spanColour = static_cast<std::uint8_t>(colour);
    // With all three vertices on the page's columns every edge position between them is too.
    const bool inside = static_cast<std::uint32_t>(v.x1) <= kLastColumn && static_cast<std::uint32_t>(v.x2) <= kLastColumn &&
                        static_cast<std::uint32_t>(v.x3) <= kLastColumn;

    // Each half's rows are those of its vertices' rows on the page, and its edges' positions on its
    // first row follow from their positions on their own first rows by the invariant of the
    // stepping (row - y) * step, in the same wrapping arithmetic as the rows stepped row by row would
    // be: the spans are those of the row-by-row rule.
    const std::int32_t first = top.y > 0 ? top.y : 0;
    if (middle.y == top.y) {
        // Flat top: both edges run down to the bottom vertex.
        const bool topOnLeft = top.x < middle.x;
        const TriangleEdge& fromTop = EdgeOf(*edges.opposite[m], top, bottom);
        const TriangleEdge& fromMiddle = EdgeOf(*edges.opposite[t], middle, bottom);
        const TriangleEdge& left = topOnLeft ? fromTop : fromMiddle;
        const TriangleEdge& right = topOnLeft ? fromMiddle : fromTop;
        FillRows({left.start, right.start, left.step, right.step, first, bottom.y < kPageHeight ? bottom.y : kPageHeight},
                 spanColour, inside, page);
        return;
    }

    // Apex at the top: the short edge runs to the middle vertex, the long one to the bottom, and from
    // the middle vertex's row on the middle vertex's side follows the edge from it to the bottom.
    const TriangleEdge& shortEdge = EdgeOf(*edges.opposite[b], top, middle);
    const TriangleEdge& longEdge = EdgeOf(*edges.opposite[m], top, bottom);
    const bool topOutside = (top.x > middle.x && top.x > bottom.x) || (top.x < middle.x && top.x < bottom.x);
    const bool middleOnLeft = topOutside ? shortEdge.step < longEdge.step : middle.x < bottom.x;

    // Upper half: rows from the top vertex's (or 0) to the middle vertex's (or 200).
    const std::int32_t upperEnd = middle.y < kPageHeight ? middle.y : kPageHeight;
    const Edges upper = {middleOnLeft ? shortEdge.start : longEdge.start, middleOnLeft ? longEdge.start : shortEdge.start,
                         middleOnLeft ? shortEdge.step : longEdge.step,   middleOnLeft ? longEdge.step : shortEdge.step,
                         first,                                           upperEnd};

    // Lower half: rows from the middle vertex's (or 0) to the bottom vertex's (or 200), none where the
    // middle vertex's row is past the page's last.
    if (bottom.y <= middle.y || middle.y > kLastRow) {
        FillRows(upper, spanColour, inside, page);
        return;
    }
    const TriangleEdge& lowerEdge = EdgeOf(*edges.opposite[t], middle, bottom);
    const std::int32_t lowerFirst = middle.y > 0 ? middle.y : 0;
    const std::int32_t lowerEnd = bottom.y < kPageHeight ? bottom.y : kPageHeight;
    if (inside && first < upperEnd) {
        // Both halves in one run, the middle vertex's side switching to the lower edge on its row.
        DrawSpans({upper.left, upper.right, upper.leftStep, upper.rightStep, static_cast<std::int16_t>(first),
                   static_cast<std::int16_t>(upperEnd), spanColour, true, static_cast<std::int16_t>(lowerEnd),
                   middleOnLeft, lowerEdge.start, lowerEdge.step},
                  page);
        return;
    }
    FillRows(upper, spanColour, inside, page);
    const std::int32_t longPosition = WrapAdd(longEdge.start, WrapMul(WrapSub(lowerFirst, first), longEdge.step));
    if (middleOnLeft) {
        FillRows({lowerEdge.start, longPosition, lowerEdge.step, longEdge.step, lowerFirst, lowerEnd}, spanColour, inside,
                 page);
    } else {
        FillRows({longPosition, lowerEdge.start, longEdge.step, lowerEdge.step, lowerFirst, lowerEnd}, spanColour, inside,
                 page);
    }
}

}  // namespace tunnel
