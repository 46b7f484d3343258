// The triangle rasteriser, span by span, against a DrawSpans that records the spans of its runs;
// and the row rule of core/span_rows.h that takes a run apart into its spans.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <climits>
#include <vector>

#include "plain_rasteriser.h"
#include "rasteriser.h"
#include "span_rows.h"

namespace tunnel {

struct Span {
    int row, left, right, colour;
    bool operator==(const Span&) const = default;
};

void PrintTo(const Span& span, std::ostream* out) {
    *out << "row " << span.row << ": " << span.left << ".." << span.right << " colour " << span.colour;
}

namespace {
std::vector<Span> recorded;
// The runs handed to the page: marked inside, or as they are, for the page to clamp row by row.
long runsInside = 0;
long runsAsTheyAre = 0;
}  // namespace

// The rasteriser's only way to the page: its runs of rows, taken apart into spans by the row rule of
// core/span_rows.h, which every platform's DrawSpans follows.
void DrawSpans(const SpanRun& run, FrameBuffer) {
    EXPECT_TRUE(run.first >= 0 && run.first < run.end && run.end <= 200)
        << "rows " << run.first << ".." << run.end << " leave the page";
    ++(run.inside ? runsInside : runsAsTheyAre);
    std::int32_t left = run.left, right = run.right;
    for (int row = run.first; row < run.end && run.inside; ++row) {
        // A run said to be inside needs no clamping: every position lies on the page's columns.
        EXPECT_TRUE(left >= 0 && left < kPageWidth * kSubpixelScale && right >= 0 && right < kPageWidth * kSubpixelScale)
            << "row " << row << ": positions " << left << ", " << right << " in a run said to be inside";
        left = WrapAdd(left, run.leftStep);
        right = WrapAdd(right, run.rightStep);
    }
    ForEachSpan(run, [&](std::int32_t x1, std::int32_t x2, std::int32_t y) {
        EXPECT_TRUE(x1 >= 0 && x1 <= 319 && x2 >= 0 && x2 <= 319 && y >= 0 && y <= 199)
            << "span " << x1 << ".." << x2 << " on row " << y << " leaves the page";
        recorded.push_back({y, x1, x2, run.colour});
    });
}

namespace {

// A span as ForEachSpan gives it.
struct RowSpan {
    int row, x1, x2;
    bool operator==(const RowSpan&) const = default;
};

void PrintTo(const RowSpan& span, std::ostream* out) { *out << "row " << span.row << ": " << span.x1 << ".." << span.x2; }

// ForEachSpan's spans of a run: with the constant divisor, and with the same divisor given at run
// time (as the straightforward frame gives it), which must agree.
std::vector<RowSpan> SpansOf(const SpanRun& run) {
    std::vector<RowSpan> spans, divided;
    ForEachSpan(run, [&](std::int32_t x1, std::int32_t x2, std::int32_t row) { spans.push_back({row, x1, x2}); });
    volatile std::int32_t divisor = kSubpixelScale;
    ForEachSpan(
        run, [&](std::int32_t x1, std::int32_t x2, std::int32_t row) { divided.push_back({row, x1, x2}); }, divisor);
    EXPECT_EQ(divided, spans);
    return spans;
}

TEST(SpanRows, TakeARunApartRowByRow) {
    constexpr std::int32_t k = kSubpixelScale;
    struct Case {
        const char* what;
        SpanRun run;
        std::vector<RowSpan> spans;
    };
    const Case cases[] = {
        {"inside, narrowing", {10 * k + 5, 20 * k + k - 1, k, -k, 3, 6, 1, true}, {{3, 10, 20}, {4, 11, 19}, {5, 12, 18}}},
        {"no rows", {0, 100 * k, 0, 0, 7, 7, 1, false}, {}},
        // Columns truncate toward zero: just left of 0 is column 0, a whole column left is off.
        {"just left of the page", {-1, -1, 0, 0, 0, 1, 1, false}, {{0, 0, 0}}},
        {"off the left", {-k, -1 - k, 0, 0, 0, 1, 1, false}, {}},
        {"left end off", {-5 * k, 5 * k, 0, 0, 9, 10, 1, false}, {{9, 0, 5}}},
        {"right end off", {300 * k, 400 * k, 0, 0, 199, 200, 1, false}, {{199, 300, 319}}},
        {"last column", {319 * k + k - 1, 319 * k + k - 1, 0, 0, 0, 1, 1, false}, {{0, 319, 319}}},
        {"off the right", {320 * k, 330 * k, 0, 0, 0, 1, 1, false}, {}},
        {"one end off each side", {-7 * k, 500 * k, 0, 0, 0, 1, 1, false}, {{0, 0, 319}}},
        // Crossed ends are handed on as they are; the page draws nothing for them.
        {"crossed", {40 * k, 30 * k, 0, 0, 50, 51, 1, true}, {{50, 40, 30}}},
        // Off the right, then wrapped around to off the left; the other end on the page.
        {"wrapping", {INT32_MAX - 100, 10 * k, 200, 0, 0, 2, 1, false}, {{0, 319, 10}, {1, 0, 10}}},
        {"entering from the left", {-2 * k, 2 * k, k, 0, 0, 4, 1, false}, {{0, 0, 2}, {1, 0, 2}, {2, 0, 2}, {3, 1, 2}}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SpansOf(c.run), c.spans) << c.what;
    }
}

struct Point {
    std::int32_t x, y;
};

std::vector<Span> Fill(Point a, Point b, Point c, std::int32_t colour = 9) {
    recorded.clear();
    FillTriangle({a.x, a.y, b.x, b.y, c.x, c.y}, colour, FrameBuffer{});
    return recorded;
}

// The spans of all six orders of the vertices; each order must give the first one's spans.
std::vector<Span> FillInAllOrders(std::array<Point, 3> points) {
    std::array<int, 3> order{0, 1, 2};
    const std::vector<Span> first = Fill(points[0], points[1], points[2]);
    while (std::next_permutation(order.begin(), order.end())) {
        EXPECT_EQ(Fill(points[order[0]], points[order[1]], points[order[2]]), first)
            << "order " << order[0] + 1 << order[1] + 1 << order[2] + 1;
    }
    return first;
}

struct RowsCase {
    const char* name;
    std::array<Point, 3> points;
    int firstRow, lastRow;   // every row between is drawn, once, in order
    std::vector<Span> some;  // spans the triangle must draw
};

void PrintTo(const RowsCase& c, std::ostream* out) { *out << c.name; }

class Rows : public testing::TestWithParam<RowsCase> {};

TEST_P(Rows, DrawsEachRowOnceWithTheGivenSpans) {
    const RowsCase& c = GetParam();
    const std::vector<Span> spans = FillInAllOrders(c.points);
    ASSERT_EQ(static_cast<int>(spans.size()), c.lastRow - c.firstRow + 1);
    for (std::size_t i = 0; i < spans.size(); ++i) EXPECT_EQ(spans[i].row, c.firstRow + static_cast<int>(i));
    for (const Span& expected : c.some) {
        EXPECT_EQ(spans[expected.row - c.firstRow], expected);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Triangles, Rows,
    testing::Values(
        RowsCase{"FlatTop", {{{10, 10}, {50, 10}, {30, 40}}}, 10, 39, {{10, 10, 50, 9}, {11, 10, 49, 9}, {39, 29, 30, 9}}},
        RowsCase{"FlatBottom", {{{0, 0}, {10, 10}, {0, 10}}}, 0, 9,
                 {{0, 0, 0, 9}, {1, 0, 1, 9}, {5, 0, 5, 9}, {9, 0, 9, 9}}},
        // The middle vertex on the long edge: equal steps, taken as lying on the right.
        RowsCase{"Collinear", {{{100, 0}, {0, 100}, {50, 50}}}, 0, 99,
                 {{0, 100, 100, 9}, {49, 51, 51, 9}, {50, 50, 50, 9}, {99, 1, 1, 9}}},
        // Columns truncate toward zero, so the sliver left of x = 0 still draws column 0.
        RowsCase{"LeftOfTheScreen", {{{0, 0}, {-2, 50}, {-1, 100}}}, 0, 99, {{0, 0, 0, 9}, {50, 0, 0, 9}, {99, 0, 0, 9}}},
        RowsCase{"RightEdge", {{{0, 0}, {319, 0}, {319, 100}}}, 0, 99, {{0, 0, 319, 9}, {99, 315, 319, 9}}},
        RowsCase{"BottomAtRowOne", {{{0, -10}, {100, -10}, {50, 1}}}, 0, 0, {}},
        RowsCase{"CoversTheScreen", {{{-10, -5}, {330, 50}, {160, 250}}}, 0, 199,
                 {{0, 0, 20, 9}, {1, 0, 27, 9}, {199, 125, 203, 9}}},
        RowsCase{"VertexFarAbove", {{{20000, -20000}, {100, 50}, {200, 150}}}, 0, 149,
                 {{0, 151, 319, 9}, {1, 150, 319, 9}, {149, 199, 205, 9}}}),
    [](const auto& info) { return std::string(info.param.name); });

struct NothingCase {
    const char* name;
    std::array<Point, 3> points;
};

void PrintTo(const NothingCase& c, std::ostream* out) { *out << c.name; }

class DrawsNothing : public testing::TestWithParam<NothingCase> {};

TEST_P(DrawsNothing, InAnyOrder) { EXPECT_TRUE(FillInAllOrders(GetParam().points).empty()); }

INSTANTIATE_TEST_SUITE_P(
    Triangles, DrawsNothing,
    testing::Values(NothingCase{"EqualY", {{{0, 5}, {100, 5}, {50, 5}}}},
                    NothingCase{"EqualX", {{{7, 0}, {7, 50}, {7, 100}}}},
                    NothingCase{"AllLeft", {{{-1, 0}, {-5, 50}, {-3, 100}}}},
                    NothingCase{"AllRight", {{{320, 0}, {400, 50}, {500, 100}}}},
                    NothingCase{"TopAtRow200", {{{0, 200}, {100, 300}, {50, 250}}}},
                    NothingCase{"BottomAtRowMinus1", {{{0, -50}, {100, -20}, {50, -1}}}},
                    NothingCase{"BottomAtRow0", {{{0, -50}, {100, -20}, {50, 0}}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Triangle, FillsWithTheLowEightBitsOfTheColour) {
    const std::vector<Span> spans = Fill({0, 0}, {10, 10}, {0, 10}, 453);
    ASSERT_FALSE(spans.empty());
    for (const Span& span : spans) EXPECT_EQ(span.colour, 197);
}

// The spans of the straightforward rasteriser of reference/plain_rasteriser.h, row by row with a running
// row and edges, the crossed ones left out as a page draws them: what FillTriangle, however it
// computes its runs, must draw.
std::vector<Span> PlainSpans(Point a, Point b, Point c, std::int32_t colour) {
    std::vector<Span> spans;
    plain::FillTriangle({a.x, a.y, b.x, b.y, c.x, c.y}, colour,
                        [&](std::int32_t x1, std::int32_t x2, std::int32_t row, std::uint8_t drawn) {
                            if (x1 <= x2) spans.push_back({row, x1, x2, drawn});
                        });
    return spans;
}

// The spans FillTriangle draws, the crossed ones left out as a page draws them.
std::vector<Span> DrawnSpans(Point a, Point b, Point c, std::int32_t colour) {
    std::vector<Span> spans;
    for (const Span& span : Fill(a, b, c, colour)) {
        if (span.left <= span.right) spans.push_back(span);
    }
    return spans;
}

// Triangles at random around the page, reaching far past its sides, far off it, with vertices
// sharing rows or columns, and across the whole range where the edges' positions stay within 32
// bits (+-262143): every one draws the spans of the straightforward rasteriser. The runs it hands
// the page are cut where the edges cross the page's sides, so that every one is marked inside; this
// is where a cut in the wrong row would show.
TEST(Triangle, DrawsTheSpansOfThePlainRasteriser) {
    std::uint64_t seed = 0x9e3779b97f4a7c15u;
    auto next = [&seed]() {
        seed ^= seed << 13;
        seed ^= seed >> 7;
        seed ^= seed << 17;
        return seed;
    };
    auto within = [&](std::int32_t low, std::int32_t high) {
        return low + static_cast<std::int32_t>(next() % static_cast<std::uint64_t>(high - low + 1));
    };
    const struct {
        std::int32_t xLow, xHigh, yLow, yHigh;
    } ranges[] = {{-40, 360, -40, 240}, {-2000, 2300, -1500, 1700}, {-262143, 262143, -262143, 262143}, {300, 340, 190, 210}};
    runsInside = runsAsTheyAre = 0;
    long cut = 0;  // triangles that drew spans with a vertex off the page's columns
    for (const auto& range : ranges) {
        for (int i = 0; i < 40000; ++i) {
            Point p[3];
            for (Point& point : p) point = {within(range.xLow, range.xHigh), within(range.yLow, range.yHigh)};
            if (i % 5 == 1) p[2].y = p[within(0, 1)].y;  // a flat top or bottom
            if (i % 7 == 2) p[2].x = p[0].x;             // a vertical edge
            const std::int32_t colour = within(0, 1023);
            const std::vector<Span> drawn = DrawnSpans(p[0], p[1], p[2], colour);
            ASSERT_EQ(drawn, PlainSpans(p[0], p[1], p[2], colour))
                << "(" << p[0].x << ", " << p[0].y << "), (" << p[1].x << ", " << p[1].y << "), (" << p[2].x << ", "
                << p[2].y << ")";
            const bool offColumns = std::any_of(std::begin(p), std::end(p), [](Point q) { return q.x < 0 || q.x > 319; });
            cut += offColumns && !drawn.empty();
        }
    }
    // No run needs the page to clamp it: those that cross the page's sides are cut into runs that
    // lie inside. And the triangles reach that case often enough for a cut in the wrong row to show.
    EXPECT_EQ(runsAsTheyAre, 0);
    EXPECT_GT(runsInside, 100000);
    EXPECT_GT(cut, 30000);
}

// Pairs of triangles sharing an edge, at random and at the edge cases (the edge's upper end above
// the page, on row 0, below it; the edge level, vertical, far off the page; the two triangles on
// the same side of it or either side; the edge's ends in either order and at any of the three
// vertices): the second triangle, drawing with the record the first one set up, draws its own spans,
// those of the straightforward rasteriser, and those it draws with records of its own. So the
// step and start an edge is set up with do not depend on the triangle that set it up.
TEST(Triangle, AnEdgeSetUpByOneTriangleDrawsTheOtherOnesSpans) {
    std::uint64_t seed = 0x2545f4914f6cdd1du;
    auto within = [&seed](std::int32_t low, std::int32_t high) {
        seed ^= seed << 13;
        seed ^= seed >> 7;
        seed ^= seed << 17;
        return low + static_cast<std::int32_t>(seed % static_cast<std::uint64_t>(high - low + 1));
    };
    const Point corners[] = {{0, 0}, {319, 199}, {-5, -1}, {100, -300}, {400, 250}, {160, 0}, {-20000, 30}, {50, 20000}};
    long shared = 0;
    for (int i = 0; i < 60000; ++i) {
        const std::int32_t reach = i % 3 == 0 ? 400 : i % 3 == 1 ? 5000 : 262143;
        auto point = [&]() { return i < 4096 ? corners[within(0, 7)] : Point{within(-reach, reach), within(-reach, reach)}; };
        Point a = point(), b = point();
        if (i % 4 == 1) b.y = a.y;  // level
        if (i % 4 == 2) b.x = a.x;  // vertical
        const Point c = point(), d = point();
        TriangleEdge edge{}, others[4] = {};
        // The shared edge opposite vertex `at` of each triangle, its ends in either order.
        const int at1 = within(0, 2), at2 = within(0, 2);
        const bool swapped = within(0, 1) == 1;
        auto vertices = [](Point p, Point q, Point r, int at) {
            std::array<Point, 3> v{};
            v[static_cast<std::size_t>(at)] = r;
            v[static_cast<std::size_t>((at + 1) % 3)] = p;
            v[static_cast<std::size_t>((at + 2) % 3)] = q;
            return v;
        };
        const std::array<Point, 3> first = vertices(a, b, c, at1);
        const std::array<Point, 3> second = swapped ? vertices(b, a, d, at2) : vertices(a, b, d, at2);
        auto fill = [](const std::array<Point, 3>& v, TriangleEdge& opposite, TriangleEdge* rest, std::int32_t colour,
                       int at) {
            TriangleEdges edges{};
            int other = 0;
            for (int j = 0; j < 3; ++j) edges.opposite[j] = j == at ? &opposite : &rest[other++];
            recorded.clear();
            FillTriangle({v[0].x, v[0].y, v[1].x, v[1].y, v[2].x, v[2].y}, colour, edges, FrameBuffer{});
            std::vector<Span> spans;
            for (const Span& span : recorded) {
                if (span.left <= span.right) spans.push_back(span);
            }
            return spans;
        };
        fill(first, edge, others, 1, at1);
        shared += edge.known;
        const std::vector<Span> drawn = fill(second, edge, others + 2, 2, at2);
        ASSERT_EQ(drawn, PlainSpans(second[0], second[1], second[2], 2))
            << "(" << a.x << ", " << a.y << ") - (" << b.x << ", " << b.y << ") shared by (" << c.x << ", " << c.y
            << ") and (" << d.x << ", " << d.y << ")";
    }
    // Often enough the first triangle did set the edge up (it is not level, and the triangle is not
    // rejected first) for a wrong step or start to show.
    EXPECT_GT(shared, 20000);
}

// Beyond +-262143 the edge arithmetic wraps and the spans are anyone's guess, but every span must
// still lie on the page (the recording DrawSpan checks) and nothing may be undefined (the sanitizer
// build checks).
TEST(Triangle, ExtremeCoordinatesStayOnThePage) {
    const Point extremes[] = {{INT_MIN, INT_MIN}, {INT_MAX, INT_MAX}, {INT_MIN, INT_MAX}, {INT_MAX, INT_MIN},
                              {0, 0},             {319, 199},         {-1, 100},          {160, -1},
                              {600000, 150},      {-600000, 199},     {300000, 20}};
    runsAsTheyAre = 0;
    for (const Point& a : extremes) {
        for (const Point& b : extremes) {
            for (const Point& c : extremes) {
                Fill(a, b, c);
            }
        }
    }
    // Here the edges wrap: some runs go to the page as they are, for it to clamp row by row.
    EXPECT_GT(runsAsTheyAre, 0);
}

}  // namespace
}  // namespace tunnel
