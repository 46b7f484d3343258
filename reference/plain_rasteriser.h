// The triangle rasteriser written the straightforward way: from the top vertex down, row by row
// with a running row and two edges, each half's rows drawn by the row rule of core/span_rows.h
// (ForEachSpan). It is the engine's reference: what tests/rasteriser_test.cpp checks
// core/rasteriser.cpp's FillTriangle against (however FillTriangle computes its runs, it must draw
// these spans), and the rasteriser of the straightforward frame of plain_frame.cpp.
#pragma once

#include <cstdint>

#include "arith.h"
#include "machine.h"
#include "page.h"
#include "rasteriser.h"
#include "span_rows.h"

namespace tunnel::plain {

namespace detail {

struct Vertex {
    std::int32_t x, y;
};

// The running row and the two edges' positions on it and steps per row.
struct Edges {
    std::int32_t left, right, leftStep, rightStep, row;
};

// Moves the edges down `rows` rows.
inline void Skip(Edges& e, std::int32_t rows) {
    e.left = WrapAdd(e.left, WrapMul(rows, e.leftStep));
    e.right = WrapAdd(e.right, WrapMul(rows, e.rightStep));
    e.row = WrapAdd(e.row, rows);
}

// The rows from the running one up to, not including, `end` (0 <= row, end <= 200), through the row
// rule; the edges end on row `end`.
template <typename Span>
inline void FillRows(Edges& e, std::int32_t end, std::int32_t divisor, std::uint8_t colour, Span& span) {
    if (e.row >= end) return;
    const SpanRun run{e.left,  e.right, e.leftStep, e.rightStep, static_cast<std::int16_t>(e.row),
                      static_cast<std::int16_t>(end), colour, false};
    ForEachSpan(run, [&](std::int32_t x1, std::int32_t x2, std::int32_t row) { span(x1, x2, row, colour); }, divisor);
    Skip(e, WrapSub(end, e.row));
}

}  // namespace detail

// Fills the triangle with the low 8 bits of colour: calls span(x1, x2, row, colour) for each row
// that ForEachSpan draws, from the top down, with 0 <= x1, x2 <= 319 and x2 < x1 where the
// truncated edges cross (a span that draws nothing). Every row's positions are divided by
// `divisor` (ForEachSpan's): plain_frame.cpp gives kSubpixelScale at run time, as a variable, so
// that each row divides.
template <typename Span>
void FillTriangle(const TriangleVertices& v, std::int32_t colour, Span span, std::int32_t divisor = kSubpixelScale) {
    using detail::Edges;
    using detail::Vertex;
    constexpr std::int32_t kLastColumn = kPageWidth - 1;
    constexpr std::int32_t kLastRow = kPageHeight - 1;
    if (v.y1 == v.y2 && v.y1 == v.y3) return;
    if (v.x1 == v.x2 && v.x1 == v.x3) return;
    if (v.x1 < 0 && v.x2 < 0 && v.x3 < 0) return;
    if (v.x1 > kLastColumn && v.x2 > kLastColumn && v.x3 > kLastColumn) return;
    Vertex top{v.x1, v.y1}, middle{v.x2, v.y2}, bottom{v.x3, v.y3};
    auto order = [](Vertex& upper, Vertex& lower) {
        if (upper.y > lower.y) {
            const Vertex swapped = upper;
            upper = lower;
            lower = swapped;
        }
    };
    order(top, middle);
    order(middle, bottom);
    order(top, middle);
    if (top.y > kLastRow || bottom.y < 0) return;
    auto scaled = [](std::int32_t x) { return WrapMul(x, kSubpixelScale); };
    auto step = [&](std::int32_t upperX, std::int32_t lowerX, std::int32_t rows) {
        return Div(WrapSub(scaled(lowerX), scaled(upperX)), rows);
    };
    const auto spanColour = static_cast<std::uint8_t>(colour);
    Edges e;
    if (middle.y == top.y) {
        // Flat top: both edges run down to the bottom vertex.
        const std::int32_t rows = WrapSub(bottom.y, top.y);
        const Vertex& left = top.x < middle.x ? top : middle;
        const Vertex& right = top.x < middle.x ? middle : top;
        e = {scaled(left.x), scaled(right.x), step(left.x, bottom.x, rows), step(right.x, bottom.x, rows), top.y};
    } else {
        // Apex at the top: the short edge runs to the middle vertex, the long one to the bottom, and
        // from the middle vertex's row on the middle vertex's side follows the edge from it.
        const std::int32_t shortStep = step(top.x, middle.x, WrapSub(middle.y, top.y));
        const std::int32_t longStep = step(top.x, bottom.x, WrapSub(bottom.y, top.y));
        const bool topOutside = (top.x > middle.x && top.x > bottom.x) || (top.x < middle.x && top.x < bottom.x);
        const bool middleOnLeft = topOutside ? shortStep < longStep : middle.x < bottom.x;
        e = {scaled(top.x), scaled(top.x), middleOnLeft ? shortStep : longStep, middleOnLeft ? longStep : shortStep,
             top.y};
        if (e.row < 0) detail::Skip(e, middle.y >= 0 ? WrapNeg(e.row) : WrapSub(middle.y, e.row));
        if (middle.y > kPageHeight) middle.y = bottom.y = kPageHeight;
        detail::FillRows(e, middle.y, divisor, spanColour, span);
        if (bottom.y > e.row) {
            const std::int32_t position = scaled(middle.x);
            const std::int32_t lowerStep = step(middle.x, bottom.x, WrapSub(bottom.y, e.row));
            if (middleOnLeft) {
                e.left = position;
                e.leftStep = lowerStep;
            } else {
                e.right = position;
                e.rightStep = lowerStep;
            }
        }
    }
    if (e.row > kLastRow) return;
    if (e.row < 0) detail::Skip(e, WrapNeg(e.row));
    if (bottom.y > kPageHeight) bottom.y = kPageHeight;
    detail::FillRows(e, bottom.y, divisor, spanColour, span);
}

}  // namespace tunnel::plain
