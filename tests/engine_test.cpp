// The tunnel engine on its own: ring table and path, light and sparks, and what RenderFrame asks of
// the rasteriser, through a FillTriangle and StorePixel that record their calls.
#include <gtest/gtest.h>

#include <vector>

#include "arith.h"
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

}  // namespace

void FillTriangle(const TriangleVertices& vertices, std::int32_t, std::int32_t colour, FrameBuffer) {
    drawn.push_back({false, colour & 0xff, vertices, 0});
}

void StorePixel(std::uint16_t offset, std::uint8_t colour, FrameBuffer) { drawn.push_back({true, colour, {}, offset}); }

namespace {

TunnelState Started(const TunnelConfig& config) {
    TunnelState state{};
    state.config = &config;
    state.subpixelScale = kSubpixelScale;
    if (config.hasLight) state.lightDepth = config.lightStart;
    InitTunnel(state);
    return state;
}

bool Frame(TunnelState& state) {
    drawn.clear();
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
    // Drawn at ring 10, after the walls of rings 1..9: 32 triangles on even, 20 on odd segments.
    EXPECT_EQ(sparks.trianglesBefore, 4 * 32 + 5 * 20);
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
    EXPECT_EQ(sparks.trianglesBefore, 14 * 16);  // at ring 15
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
    const std::pair<const TunnelConfig*, std::size_t> cases[] = {
        {&checkertunnel, 176}, {&bandtunnel, 176}, {&pulsetunnel, 256},
        {&glowtunnel, 6 * 20 + 5 * 32}, {&twintunnel, 6 * 20 + 5 * 32}};
    for (auto [program, count] : cases) {
        TunnelState state = Started(*program);
        Frame(state);
        EXPECT_EQ(Triangles().size(), count) << program->name;
    }
}

// The colours of the triangles of one ring's walls, side by side.
std::vector<int> WallColours(const TunnelConfig& program, int ring, std::int32_t serial) {
    TunnelState state = Started(program);
    state.ringSerial = serial;
    Frame(state);
    std::vector<Drawn> triangles = Triangles();
    std::size_t begin = 0;
    int perRing = 0;
    for (int i = 1; i <= ring; ++i) {
        begin += perRing;
        const bool even = ((i + serial) & 1) == 0;
        perRing = program.shellStyle == ShellStyle::StrutShells ? (even ? 32 : 20) : 16;
    }
    std::vector<int> colours;
    for (std::size_t t = begin; t < begin + perRing; ++t) colours.push_back(triangles[t].colour);
    return colours;
}

TEST(Walls, StrutShellsKeepSidesZeroAndFourOnOddSegments) {
    // Ring 3 of twintunnel at depth 256: shade 63 - 51 = 12.
    const int s = DepthFog(256);
    std::vector<int> odd;
    for (int k = 0; k < 8; ++k) {
        odd.insert(odd.end(), {s, s + 64});
        if (k == 0 || k == 4) odd.insert(odd.end(), {s + 128, s + 192});
    }
    EXPECT_EQ(WallColours(twintunnel, 3, 0), odd);
    EXPECT_EQ(WallColours(twintunnel, 3, -2), odd);  // parity of the 32-bit sum
    std::vector<int> even;
    for (int k = 0; k < 8; ++k) even.insert(even.end(), {s, s + 64, s + 128, s + 192});
    EXPECT_EQ(WallColours(twintunnel, 3, 1), even);
}

TEST(Walls, CheckerShellsAlternateBySideAndRing) {
    const int s = DepthFog(256);  // ring 3
    std::vector<int> oddFirst, evenFirst;
    for (int k = 0; k < 8; ++k) {
        const bool odd = k % 2 == 1;
        // i + serial even: odd sides draw the first triangles (shade, shade + 128).
        oddFirst.insert(oddFirst.end(), odd ? std::initializer_list<int>{s, s + 128} : std::initializer_list<int>{s + 64, s + 192});
        evenFirst.insert(evenFirst.end(), odd ? std::initializer_list<int>{s + 64, s + 192} : std::initializer_list<int>{s, s + 128});
    }
    EXPECT_EQ(WallColours(checkertunnel, 3, 1), oddFirst);
    EXPECT_EQ(WallColours(checkertunnel, 3, 0), evenFirst);
    EXPECT_EQ(WallColours(checkertunnel, 3, -1), oddFirst);  // parity of the 32-bit sum
}

TEST(Walls, SideBandsAlternateBandPairs) {
    const int s = DepthFog(256);
    std::vector<int> expected;
    for (int k = 0; k < 8; ++k) expected.insert(expected.end(), {(128 * k + s) % 256, (128 * k + s + 64) % 256});
    EXPECT_EQ(WallColours(bandtunnel, 3, 0), expected);
    EXPECT_EQ(expected[10], 140);  // side 5 in bands 2 and 3
    EXPECT_EQ(expected[11], 204);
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

TEST(Walls, NearestRingIsDrawnOnThePlaneAtDepthOne) {
    // The nearest ring of the first frame (depth 0) lies 256 times farther out than at depth 1:
    // its vertices are thousands of pixels off the screen.
    TunnelState state = Started(glowtunnel);
    Frame(state);
    const Drawn nearest = Triangles().back();
    EXPECT_GT(std::abs(nearest.vertices.x1 - 160) + std::abs(nearest.vertices.y1 - 100), 2000);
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
