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

// A half of a triangle: its rows first..end-1 and its edges' positions on row `first`.
struct Edges {
    std::int32_t left, right;          // positions on row `first`
    std::int32_t leftStep, rightStep;  // per row
    std::int32_t first, end;
};

// An edge's position on `row`, for an edge through column x (whole) on row y: x * 4096 + (row - y) *
// step, wrapping, as the position stepped row by row from there would be.
constexpr std::int32_t PositionOn(std::int32_t row, std::int32_t x, std::int32_t y, std::int32_t step) {
    return WrapAdd(Scaled(x), WrapMul(WrapSub(row, y), step));
}

// Swaps the two vertices if the upper one is strictly lower.
[[gnu::always_inline]] inline void Order(Vertex& upper, Vertex& lower) {
    if (upper.y > lower.y) {
        const Vertex swapped = upper;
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
    // With all three vertices on the page's columns every edge position between them is too.
    const bool inside = static_cast<std::uint32_t>(v.x1) <= kLastColumn && static_cast<std::uint32_t>(v.x2) <= kLastColumn &&
                        static_cast<std::uint32_t>(v.x3) <= kLastColumn;

    // Each half's rows are those of its vertices' rows on the page, and its edges' positions on its
    // first row follow from the positions at the vertices by the invariant of the stepping (row -
    // y) * step, in the same wrapping arithmetic as the rows skipped above the page would be: the
    // spans are those of the row-by-row rule.
    const std::int32_t first = top.y > 0 ? top.y : 0;
    if (middle.y == top.y) {
        // Flat top: both edges run down to the bottom vertex.
        const std::int32_t rows = WrapSub(bottom.y, top.y);
        const bool topOnLeft = top.x < middle.x;
        const std::int32_t leftX = topOnLeft ? top.x : middle.x;
        const std::int32_t rightX = topOnLeft ? middle.x : top.x;
        const std::int32_t leftStep = EdgeStep(leftX, bottom.x, rows);
        const std::int32_t rightStep = EdgeStep(rightX, bottom.x, rows);
        FillRows({PositionOn(first, leftX, top.y, leftStep), PositionOn(first, rightX, top.y, rightStep), leftStep,
                  rightStep, first, bottom.y < kPageHeight ? bottom.y : kPageHeight},
                 spanColour, inside, page);
        return;
    }

    // Apex at the top: the short edge runs to the middle vertex, the long one to the bottom, and from
    // the middle vertex's row on the middle vertex's side follows the edge from it to the bottom.
    const std::int32_t shortStep = EdgeStep(top.x, middle.x, WrapSub(middle.y, top.y));
    const std::int32_t longStep = EdgeStep(top.x, bottom.x, WrapSub(bottom.y, top.y));
    const bool topOutside = (top.x > middle.x && top.x > bottom.x) || (top.x < middle.x && top.x < bottom.x);
    const bool middleOnLeft = topOutside ? shortStep < longStep : middle.x < bottom.x;

    // Upper half: rows from the top vertex's (or 0) to the middle vertex's (or 200).
    const std::int32_t upperEnd = middle.y < kPageHeight ? middle.y : kPageHeight;
    if (first < upperEnd) {
        const std::int32_t topPosition = Scaled(top.x);
        Edges upper = {topPosition, topPosition, middleOnLeft ? shortStep : longStep, middleOnLeft ? longStep : shortStep,
                       first, upperEnd};
        if (first != top.y) {
            const std::int32_t skipped = WrapSub(first, top.y);
            upper.left = WrapAdd(topPosition, WrapMul(skipped, upper.leftStep));
            upper.right = WrapAdd(topPosition, WrapMul(skipped, upper.rightStep));
        }
        FillRows(upper, spanColour, inside, page);
    }

    // Lower half: rows from the middle vertex's (or 0) to the bottom vertex's (or 200), none where the
    // middle vertex's row is past the page's last.
    if (bottom.y <= middle.y || middle.y > kLastRow) return;
    const std::int32_t lowerStep = EdgeStep(middle.x, bottom.x, WrapSub(bottom.y, middle.y));
    const std::int32_t lowerFirst = middle.y > 0 ? middle.y : 0;
    const std::int32_t longPosition = PositionOn(lowerFirst, top.x, top.y, longStep);
    const std::int32_t middlePosition = PositionOn(lowerFirst, middle.x, middle.y, lowerStep);
    const std::int32_t lowerEnd = bottom.y < kPageHeight ? bottom.y : kPageHeight;
    if (middleOnLeft) {
        FillRows({middlePosition, longPosition, lowerStep, longStep, lowerFirst, lowerEnd}, spanColour, inside, page);
    } else {
        FillRows({longPosition, middlePosition, longStep, lowerStep, lowerFirst, lowerEnd}, spanColour, inside, page);
    }
}

}  // namespace tunnel
