// The tunnel engine on its own: ring table and path, light and sparks, and what RenderFrame asks of
// the rasteriser, through a FillTriangle and StorePixels that record what they draw and a sine that
// records the angles it is asked for.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "arith.h"
#include "machine.h"
#include "main_program.h"
#include "programs.h"
#include "tunnel.h"

namespace tunnel {

namespace {

// What the frame drew, in order: triangles (colour, vertices) and spark pixels (offset, colour).
struct Drawn {
    bool pixel;
    int colour;
    TriangleVertices vertices;
    int offset;
};
std::vector<Drawn> drawn;
std::vector<double> sineAngles;

}  // namespace

void FillTriangle(const TriangleVertices& vertices, std::int32_t colour, FrameBuffer) {
    drawn.push_back({false, colour & 0xff, vertices, 0});
}

namespace {

// The two ends of each edge that a triangle has set up in this test, in the order they were set
// up; an edge record set up here holds its number in the list as its step.
struct EdgeEnds {
    std::int32_t x1, y1, x2, y2;
    bool Joins(std::int32_t ax, std::int32_t ay, std::int32_t bx, std::int32_t by) const {
        return (x1 == ax && y1 == ay && x2 == bx && y2 == by) || (x1 == bx && y1 == by && x2 == ax && y2 == ay);
    }
};
std::vector<EdgeEnds> edgesSetUp;
long edgesShared = 0;  // triangles' edges that were known already

}  // namespace

// RenderFrame hands each triangle its edges, to be shared with the other triangle that has them:
// every edge, set up by the first triangle that needs it, must join the same two vertices in every
// triangle it is handed to. The record holds which edge it is.
void FillTriangle(const TriangleVertices& vertices, std::int32_t colour, const TriangleEdges& edges, FrameBuffer) {
    drawn.push_back({false, colour & 0xff, vertices, 0});
    const std::int32_t x[3] = {vertices.x1, vertices.x2, vertices.x3};
    const std::int32_t y[3] = {vertices.y1, vertices.y2, vertices.y3};
    for (int j = 0; j < 3; ++j) {
        const int a = (j + 1) % 3, b = (j + 2) % 3;
        TriangleEdge& edge = *edges.opposite[j];
        if (!edge.known) {
            edge = {static_cast<std::int32_t>(edgesSetUp.size()), 0, true};
            edgesSetUp.push_back({x[a], y[a], x[b], y[b]});
            continue;
        }
        ++edgesShared;
        ASSERT_TRUE(edge.step >= 0 && edge.step < static_cast<std::int32_t>(edgesSetUp.size()));
        EXPECT_TRUE(edgesSetUp[edge.step].Joins(x[a], y[a], x[b], y[b]))
            << "edge " << j << " of triangle " << drawn.size() << " (" << x[a] << ", " << y[a] << ") - (" << x[b] << ", "
            << y[b] << ") was set up for another one";
    }
}

void StorePixels(const Pixel* pixels, int count, FrameBuffer) {
    for (int i = 0; i < count; ++i) drawn.push_back({true, pixels[i].colour, {}, pixels[i].offset});
}

double Sine(double angle) {
    sineAngles.push_back(angle);
    return std::sin(angle);
}

double Cosine(double angle) { return std::cos(angle); }

void SineCosine(double angle, double& sine, double& cosine) {
    sine = Sine(angle);
    cosine = Cosine(angle);
}

// The rest of the machine, for the main program's start-up linked in with the engine: the engine's
// tests call none of it.
struct Platform {};
void SetVideoMode(Platform&, std::uint8_t) { ADD_FAILURE() << "SetVideoMode"; }
void SetDacEntry(Platform&, std::uint8_t, std::uint8_t, std::uint8_t, std::uint8_t) { ADD_FAILURE() << "SetDacEntry"; }
void WaitRetrace(Platform&) { ADD_FAILURE() << "WaitRetrace"; }
FrameBuffer ScreenPage(Platform&) {
    ADD_FAILURE() << "ScreenPage";
    return {};
}
void ShowScreenPage(Platform&) { ADD_FAILURE() << "ShowScreenPage"; }
void FillPage(std::uint8_t, FrameBuffer) { ADD_FAILURE() << "FillPage"; }
void CopyPage(FrameBuffer, FrameBuffer) { ADD_FAILURE() << "CopyPage"; }
bool TakePageMemory(Platform&, FrameBuffer&) {
    ADD_FAILURE() << "TakePageMemory";
    return false;
}
bool KeyAvailable(Platform&) {
    ADD_FAILURE() << "KeyAvailable";
    return true;
}
void ReadKeystroke(Platform&) { ADD_FAILURE() << "ReadKeystroke"; }
void ReportFailure(Platform&, const char*, const char*) { ADD_FAILURE() << "ReportFailure"; }

namespace {

// A program's tunnel as the main program starts it (core/main_program.cpp).
TunnelState Started(const TunnelConfig& config) {
    TunnelState state{};
    StartTunnel(state, config);
    return state;
}

bool Frame(TunnelState& state) {
    drawn.clear();
    sineAngles.clear();
    return RenderFrame(state, FrameBuffer{});
}

std::vector<Drawn> Triangles() {
    std::vector<Drawn> triangles;
    for (const Drawn& d : drawn) {
        if (!d.pixel) triangles.push_back(d);
    }
    return triangles;
}

TEST(Arithmetic, DivisionTruncatesAndRoundingIsToEven) {
    EXPECT_EQ(Div(-300, 7), -42);
    EXPECT_EQ(Div(-1, 4096), 0);
    EXPECT_EQ(Div(-4096, 4096), -1);
    EXPECT_EQ(Div(INT32_MIN, -1), INT32_MIN);
    EXPECT_EQ(WrapAdd(INT32_MAX, 1), INT32_MIN);
    EXPECT_EQ(WrapMul(0x10000, 0x10000), 0);
    const std::pair<double, int> rounding[] = {{2.5, 2}, {3.5, 4}, {-2.5, -2}, {-3.5, -4}, {0.5, 0}, {1.5, 2},
                                               {2.4999999, 2}, {-0.5000001, -1}, {47.9, 48}, {-0.0, 0}};
    for (auto [value, rounded] : rounding) EXPECT_EQ(RoundToInt32(value), rounded) << value;
}

TEST(RingTable, InitTunnelOfTheTwelveRingPrograms) {
    for (const TunnelConfig* program : {&glowtunnel, &twintunnel, &checkertunnel, &bandtunnel}) {
        SCOPED_TRACE(program->name);
        const TunnelState state = Started(*program);
        const Ring* rings = state.ringTable.rings;
        for (int i = 0; i < 12; ++i) EXPECT_EQ(rings[i].depth, (11 - i) * 32);
        const double twistStep = program == &checkertunnel ? 0.1 : 0.2;
        EXPECT_EQ(rings[11].centreX, 0);
        EXPECT_EQ(rings[11].centreY, 50);
        EXPECT_EQ(rings[11].twist, 0.0);
        EXPECT_EQ(rings[10].centreX, 10);
        EXPECT_EQ(rings[10].centreY, 48);
        EXPECT_DOUBLE_EQ(rings[10].twist, twistStep);
        EXPECT_EQ(rings[0].centreX, 40);
        EXPECT_EQ(rings[0].centreY, -46);
        EXPECT_NEAR(rings[0].twist, 11 * twistStep, 1e-12);
        EXPECT_EQ(state.camera.posX, 0);
        EXPECT_EQ(state.camera.posY, 12800);
        const int scale = 32 / program->glideFrames;
        EXPECT_EQ(state.camera.glideX, 80 * scale);
        EXPECT_EQ(state.camera.glideY, -16 * scale);
        EXPECT_EQ(state.ringSerial, 0);
        EXPECT_EQ(state.spin, 0.0);
    }
}

TEST(RingTable, InitTunnelOfPulsetunnel) {
    const TunnelState state = Started(pulsetunnel);
    const Ring* rings = state.ringTable.rings;
    for (int i = 0; i < 17; ++i) EXPECT_EQ(rings[i].depth, (16 - i) * 32);
    EXPECT_EQ(rings[16].radius, 42);
    EXPECT_EQ(rings[0].centreX, -3);
    EXPECT_EQ(rings[0].centreY, -33);
    EXPECT_NEAR(rings[0].twist, 3.2, 1e-12);
    EXPECT_EQ(rings[0].radius, 68);
    EXPECT_EQ(state.camera.glideX, 80);
    EXPECT_EQ(state.camera.glideY, -16);
}

TEST(RingTable, FirstRecycleOfGlowtunnelAtTheEndOfFrame32) {
    TunnelState state = Started(glowtunnel);
    const Ring formerRing10 = state.ringTable.rings[10];
    for (int frame = 1; frame <= 31; ++frame) {
        Frame(state);
        ASSERT_EQ(state.ringSerial, 0) << frame;
    }
    EXPECT_EQ(state.ringTable.rings[10].depth, 1);  // not yet: depth 1 does not recycle
    Frame(state);
    const Ring* rings = state.ringTable.rings;
    EXPECT_EQ(rings[0].depth, 352);
    EXPECT_EQ(rings[0].centreX, 34);
    EXPECT_EQ(rings[0].centreY, -49);
    EXPECT_NEAR(rings[0].twist, 2.4, 1e-12);
    EXPECT_EQ(rings[11].depth, 0);
    EXPECT_EQ(rings[11].centreX, formerRing10.centreX);
    EXPECT_EQ(rings[11].centreY, formerRing10.centreY);
    EXPECT_EQ(state.camera.posX, 2560);
    EXPECT_EQ(state.camera.posY, 12288);
    EXPECT_EQ(state.camera.glideX, 72);
    EXPECT_EQ(state.camera.glideY, -32);
    EXPECT_EQ(state.ringSerial, 1);
}

TEST(RingTable, RingSerialWrapsAsASigned32BitCounter) {
    TunnelState state = Started(twintunnel);
    state.ringSerial = INT32_MAX;
    RecycleRings(state);
    EXPECT_EQ(state.ringSerial, INT32_MIN);
    state.config = &bandtunnel;  // keeps no serial
    RecycleRings(state);
    EXPECT_EQ(state.ringSerial, INT32_MIN);
}

TEST(Light, GlowColourLightShadeAndAdvance) {
    TunnelState glow = Started(glowtunnel);
    TunnelState pulse = Started(pulsetunnel);
    const std::pair<int, int> glowColours[] = {{320, 63}, {40, 7}, {-320, 0}, {704, 0}, {6, 1}, {634, 1}, {5, 0}};
    for (auto [depth, colour] : glowColours) {
        glow.lightDepth = depth;
        EXPECT_EQ(GlowColour(glow), colour) << depth;
    }
    for (auto [depth, colour] : {std::pair{480, 63}, {40, 0}, {166, 1}, {794, 1}}) {
        pulse.lightDepth = depth;
        EXPECT_EQ(GlowColour(pulse), colour) << depth;
    }

    glow.lightDepth = 100;
    const std::pair<int, int> shades[] = {{100, 63}, {104, 63}, {96, 63}, {105, 62}, {91, 62}, {90, 61},
                                          {410, 1},  {-210, 1}, {-32768, 1}, {32767, 1}, {409, 2}};
    for (auto [depth, shade] : shades) EXPECT_EQ(LightShade(glow, static_cast<std::int16_t>(depth)), shade) << depth;

    const std::pair<int, int> advances[] = {{40, 42}, {702, 704}, {704, -320}, {-320, -318}};
    for (auto [before, after] : advances) {
        glow.lightDepth = before;
        AdvanceLight(glow);
        EXPECT_EQ(glow.lightDepth, after);
    }
    for (auto [before, after] : {std::pair{1022, 1024}, {1024, -320}}) {
        pulse.lightDepth = before;
        AdvanceLight(pulse);
        EXPECT_EQ(pulse.lightDepth, after);
    }
}

TEST(Light, RandomBelow) {
    TunnelState state{};
    EXPECT_EQ(RandomBelow(state, 5), 0u);
    EXPECT_EQ(RandomBelow(state, 5), 0u);
    EXPECT_EQ(state.randomSeed, 134775813u + 1u);  // seeds 1, then 134775813 + 1
    for (int i = 0; i < 1000; ++i) {
        EXPECT_EQ(RandomBelow(state, 1), 0u);
        EXPECT_LT(RandomBelow(state, 65535), 65535u);
    }
}

struct Point {
    int x, y, colour;
    bool operator==(const Point&) const = default;
};

// The spark pixels of a frame, and how many triangles were drawn before the first of them.
struct Sparks {
    std::vector<Point> pixels;
    int trianglesBefore = 0;
};

Sparks SparksOfFrame() {
    Sparks sparks;
    for (const Drawn& d : drawn) {
        if (d.pixel) {
            sparks.pixels.push_back({d.offset % 320, d.offset / 320, d.colour});
        } else if (sparks.pixels.empty()) {
            ++sparks.trianglesBefore;
        }
    }
    return sparks;
}

TEST(Sparks, FirstFrameOfGlowtunnel) {
    TunnelState state = Started(glowtunnel);
    Frame(state);
    const Sparks sparks = SparksOfFrame();
    // Drawn at ring 10, after the walls of rings 1..9: 4 even segments of 32 triangles, 5 odd of 20.
    EXPECT_EQ(sparks.trianglesBefore, 228);
    ASSERT_EQ(sparks.pixels.size(), 1764u);  // 441 steps of 4 walkers
    EXPECT_EQ(sparks.pixels[0], (Point{222, 86, 191}));
    EXPECT_EQ(sparks.pixels[1], (Point{223, 89, 189}));
    for (const Point& p : sparks.pixels) EXPECT_TRUE(p.colour >= 188 && p.colour <= 191);
    // Trails of steps at most 2 apart, starting within 2 of (224, 88).
    for (std::size_t i = 4; i < sparks.pixels.size(); ++i) {
        EXPECT_LE(std::abs(sparks.pixels[i].x - sparks.pixels[i - 4].x), 2);
        EXPECT_LE(std::abs(sparks.pixels[i].y - sparks.pixels[i - 4].y), 2);
    }
    for (int p = 0; p < 4; ++p) {
        EXPECT_LE(std::abs(sparks.pixels[p].x - 224), 2);
        EXPECT_LE(std::abs(sparks.pixels[p].y - 88), 2);
    }
}

TEST(Sparks, FirstFrameOfPulsetunnel) {
    TunnelState state = Started(pulsetunnel);
    Frame(state);
    const Sparks sparks = SparksOfFrame();
    EXPECT_EQ(sparks.trianglesBefore, 224);  // at ring 15, after 14 rings of 16 triangles
    ASSERT_EQ(sparks.pixels.size(), 3528u);
    EXPECT_EQ(sparks.pixels[0], (Point{222, 86, 63}));
    EXPECT_EQ(sparks.pixels[1], (Point{223, 89, 59}));
    EXPECT_EQ(sparks.pixels[2], (Point{223, 88, 122}));
}

TEST(Sparks, HowManyByLightDepth) {
    struct Case {
        int lightDepth;
        std::size_t pixels;
        std::uint32_t draws;
    };
    for (const Case& c : {Case{0, 0, 0}, Case{-100, 0, 0}, Case{1, 0, 0}, Case{2, 4 * 479, 4 * 4 * 479},
                          Case{480, 4, 16}, Case{482, 0, 0}, Case{704, 0, 0}}) {
        TunnelState state = Started(glowtunnel);
        state.lightDepth = c.lightDepth;
        Frame(state);
        EXPECT_EQ(SparksOfFrame().pixels.size(), c.pixels) << c.lightDepth;
        TunnelState fresh{};
        for (std::uint32_t n = 0; n < c.draws; ++n) RandomBelow(fresh, 5);
        EXPECT_EQ(state.randomSeed, fresh.randomSeed) << c.lightDepth;
    }
}

TEST(Sparks, AStartFarOffTheScreenRunsAlongTheEdge) {
    TunnelState state = Started(glowtunnel);
    state.camera.posX = -1000000;  // the light's ring far to the right
    state.lightDepth = 470;
    Frame(state);
    const Sparks sparks = SparksOfFrame();
    ASSERT_EQ(sparks.pixels.size(), 44u);  // 11 steps of 4 walkers
    for (int p = 0; p < 4; ++p) EXPECT_EQ(sparks.pixels[p].x, 319);
    for (const Point& p : sparks.pixels) EXPECT_GE(p.x, 319 - 2 * 10);
}

TEST(Walls, DepthFog) {
    const std::pair<int, int> cases[] = {{4, 63},  {5, 62},   {9, 62},  {305, 2}, {309, 2},
                                         {310, 1}, {352, 1},  {0, 63},  {-7, 63}, {-30, 63}};
    for (auto [depth, shade] : cases) EXPECT_EQ(DepthFog(static_cast<std::int16_t>(depth)), shade) << depth;
}

TEST(Walls, TrianglesPerFrame) {
    // 16 per ring above 0; struts: 32 on the 5 even and 20 on the 6 odd ring segments of frame 1.
    const std::pair<const TunnelConfig*, std::size_t> cases[] = {
        {&checkertunnel, 176}, {&bandtunnel, 176}, {&pulsetunnel, 256}, {&glowtunnel, 280}, {&twintunnel, 280}};
    for (auto [program, count] : cases) {
        TunnelState state = Started(*program);
        Frame(state);
        EXPECT_EQ(Triangles().size(), count) << program->name;
    }
}

// The colours of ring 3's walls in the first frame, in drawing order. The ring is at depth 256, so
// its shade is 63 - 256 / 5 = 12, which no other ring of the frame has.
std::vector<int> RingThreeColours(const TunnelConfig& program, std::int32_t serial) {
    TunnelState state = Started(program);
    state.ringSerial = serial;
    Frame(state);
    std::vector<int> colours;
    for (const Drawn& triangle : Triangles()) {
        if (triangle.colour % 64 == 12) colours.push_back(triangle.colour);
    }
    return colours;
}

TEST(Walls, StrutShellsKeepSidesZeroAndFourOnOddSegments) {
    const std::vector<int> odd = {12, 76, 140, 204, 12, 76, 12, 76, 12, 76,
                                  12, 76, 140, 204, 12, 76, 12, 76, 12, 76};
    const std::vector<int> even = {12, 76, 140, 204, 12, 76, 140, 204, 12, 76, 140, 204, 12, 76, 140, 204,
                                   12, 76, 140, 204, 12, 76, 140, 204, 12, 76, 140, 204, 12, 76, 140, 204};
    EXPECT_EQ(RingThreeColours(twintunnel, 0), odd);
    EXPECT_EQ(RingThreeColours(twintunnel, -2), odd);  // parity of the 32-bit sum
    EXPECT_EQ(RingThreeColours(twintunnel, 1), even);
    EXPECT_EQ(RingThreeColours(twintunnel, INT32_MAX), even);  // 3 + INT32_MAX wraps to an even sum
}

TEST(Walls, CheckerShellsAlternateBySideAndRing) {
    // Sides 0..7 in turn: the outer then the inner triangle of the half that side shows.
    const std::vector<int> evenSidesFirst = {12, 140, 76, 204, 12, 140, 76, 204, 12, 140, 76, 204, 12, 140, 76, 204};
    const std::vector<int> oddSidesFirst = {76, 204, 12, 140, 76, 204, 12, 140, 76, 204, 12, 140, 76, 204, 12, 140};
    EXPECT_EQ(RingThreeColours(checkertunnel, 0), evenSidesFirst);  // 3 + 0 odd: k + 3 odd for even k
    EXPECT_EQ(RingThreeColours(checkertunnel, 1), oddSidesFirst);
    EXPECT_EQ(RingThreeColours(checkertunnel, -1), oddSidesFirst);  // parity of the 32-bit sum
}

TEST(Walls, SideBandsAlternateBandPairs) {
    // Even sides in bands 0 and 1, odd sides in bands 2 and 3.
    const std::vector<int> sides = {12, 76, 140, 204, 12, 76, 140, 204, 12, 76, 140, 204, 12, 76, 140, 204};
    EXPECT_EQ(RingThreeColours(bandtunnel, 0), sides);
}

TEST(Walls, FirstTriangleIsCurrentPreviousPreviousSecondIsCurrentCurrentPrevious) {
    // In bandtunnel's first frame, rings 1 and 2 are far away: side k of ring 2 joins corners of
    // ring 1 (previous) and ring 2 (current); the second triangle shares cur[k] and prev[k+1].
    TunnelState state = Started(bandtunnel);
    Frame(state);
    const std::vector<Drawn> t = Triangles();
    const TriangleVertices& first = t[16].vertices;   // ring 2, side 0
    const TriangleVertices& second = t[17].vertices;
    const TriangleVertices& nextFirst = t[18].vertices;  // ring 2, side 1
    EXPECT_EQ(first.x1, second.x1);
    EXPECT_EQ(first.y1, second.y1);
    EXPECT_EQ(first.x3, second.x3);
    EXPECT_EQ(first.y3, second.y3);
    EXPECT_EQ(nextFirst.x1, second.x2);  // cur[1]
    EXPECT_EQ(nextFirst.y1, second.y2);
    EXPECT_EQ(nextFirst.x2, first.x3);   // prev[1]
    EXPECT_EQ(nextFirst.y2, first.y3);
}

// Over frames of every program, each triangle's edges join its vertices: an edge known already was
// set up by another triangle for the same two points. And edges are shared: in every style each
// triangle has on average at least one edge that another one set up (a checker wall shares its
// rungs and sides, a strut or band wall also its diagonals).
TEST(Walls, TrianglesShareTheEdgesTheyHave) {
    for (const TunnelConfig* program : kPrograms) {
        TunnelState state = Started(*program);
        for (int frame = 1; frame <= 70; ++frame) {
            edgesSetUp.clear();
            edgesShared = 0;
            Frame(state);
            const auto triangles = static_cast<long>(Triangles().size());
            EXPECT_GE(edgesShared, triangles * 9 / 10) << program->name << " frame " << frame;
        }
    }
}

TEST(Walls, NearestRingIsDrawnOnThePlaneAtDepthOne) {
    // The nearest ring of the first frame (depth 0) lies 256 times farther out than at depth 1:
    // its vertices are thousands of pixels off the screen.
    TunnelState state = Started(glowtunnel);
    Frame(state);
    const Drawn nearest = Triangles().back();
    EXPECT_GT(std::abs(nearest.vertices.x1 - 160) + std::abs(nearest.vertices.y1 - 100), 2000);
}

// The angle of the nearest ring's first inner corner: the sine the projection asks for first for
// that ring (each ring asks 8, one per corner, which both shells share, from ring 0 on).
double NearestRingAngle(const TunnelConfig& program) {
    return sineAngles.at(static_cast<std::size_t>(program.ringCount - 1) * 8);
}

TEST(Walls, NearestRingTakesItsTwistBetweenThePreviousRingAndItself) {
    // Frame 1: the nearest ring (twist 0) is at depth 0, the one before it (twist = twistStep) was
    // drawn at 32 and lowered by depthStep, so t = (32 - depthStep - 1) / 32, and the angle is
    // twistStep * (1 - t); spin is 0.
    struct Case {
        const TunnelConfig* program;
        double angle;
    };
    for (const Case& c : {Case{&glowtunnel, 0.0125}, Case{&pulsetunnel, 0.0125}, Case{&twintunnel, 0.01875},
                          Case{&checkertunnel, 0.009375}, Case{&bandtunnel, 0.03125}}) {
        TunnelState state = Started(*c.program);
        Frame(state);
        EXPECT_NEAR(NearestRingAngle(*c.program), c.angle, 1e-15) << c.program->name;
    }

    // The last frame before the first recycle, frame 32 (8 in bandtunnel): t = -1/32 puts the angle
    // a 32nd of the step beyond the farther ring's twist, 0.2. The next frame starts over at the
    // first frame's t, between the shifted rings' twists 0.4 and 0.2.
    for (const Case& c : {Case{&glowtunnel, 0.20625}, Case{&bandtunnel, 0.20625}}) {
        TunnelState state = Started(*c.program);
        for (int frame = 1; frame < 32 / c.program->depthStep; ++frame) Frame(state);
        ASSERT_EQ(state.ringSerial, 0);
        Frame(state);
        EXPECT_NEAR(NearestRingAngle(*c.program), c.angle, 1e-15) << c.program->name;
        Frame(state);
        EXPECT_NEAR(NearestRingAngle(*c.program), c.program == &glowtunnel ? 0.2125 : 0.23125, 1e-15) << c.program->name;
    }
}

TEST(Walls, PulsetunnelEndsWhenRingZeroIsEverNear) {
    TunnelState state = Started(pulsetunnel);
    state.ringTable.rings[0].depth = 0;
    EXPECT_FALSE(Frame(state));
    TunnelState other = Started(bandtunnel);
    other.ringTable.rings[0].depth = 0;  // relies on the table instead; must still draw safely
    EXPECT_TRUE(Frame(other));
}

}  // namespace
}  // namespace tunnel
