#include "plain_frame.h"

#include <cmath>
#include <cstring>

#include "arith.h"
#include "plain_rasteriser.h"
#include "tunnel.h"
#include "vga_mode.h"

namespace tunnel::plain {

namespace {

constexpr std::int32_t kLastColumn = kPageWidth - 1;
constexpr std::int32_t kLastRow = kPageHeight - 1;

// A page operation of its own, as a platform layer would have it, with the C library's memset: kept
// out of line so that the compiler cannot turn the memset into an inline string store.
__attribute__((noinline)) void DrawSpan(std::int32_t x1, std::int32_t x2, std::int32_t y, std::uint8_t colour,
                                        std::uint8_t* page) {
    const std::int32_t count = x2 - x1 + 1;
    if (count > 0) std::memset(page + y * kPageWidth + x1, colour, static_cast<std::size_t>(count));
}

// The subpixel scale as a variable holds it, read again for every triangle: the rows divide by it,
// where the engine's shift.
std::int32_t ScaleAtRunTime() {
    volatile std::int32_t scale = kSubpixelScale;
    return scale;
}

// The triangle by plain_rasteriser.h, each span drawn by DrawSpan.
void DrawTriangle(const TriangleVertices& v, std::int32_t colour, std::uint8_t* page) {
    plain::FillTriangle(
        v, colour, [page](std::int32_t x1, std::int32_t x2, std::int32_t y, std::uint8_t c) { DrawSpan(x1, x2, y, c, page); },
        ScaleAtRunTime());
}

// The spark cloud of core/light.cpp drawn straight: four draws of RandomBelow for each walker's
// step, and its pixel stored straight into the page.

void DrawSparkCloud(TunnelState& state, std::uint8_t* page, int ringIndex) {
    const TunnelConfig& config = *state.config;
    const Ring& ring = state.ringTable.rings[ringIndex];
    const std::int32_t startX = Project(ring.centreX, state.camera.posX, state.lightDepth, kScreenCentreX);
    const std::int32_t startY = Project(ring.centreY, state.camera.posY, state.lightDepth, kScreenCentreY);
    std::int32_t x[kMaxSparkPoints], y[kMaxSparkPoints];
    for (int p = 0; p < config.sparkPoints; ++p) {
        x[p] = startX;
        y[p] = startY;
    }
    const std::int32_t steps = WrapSub(config.sparkReach, state.lightDepth);
    for (std::int32_t step = 0; step <= steps; ++step) {
        for (int p = 0; p < config.sparkPoints; ++p) {
            x[p] = WrapAdd(x[p], static_cast<std::int32_t>(RandomBelow(state, 5)) - 2);
            y[p] = WrapAdd(y[p], static_cast<std::int32_t>(RandomBelow(state, 5)) - 2);
            if (x[p] < 0) x[p] = 0;
            if (x[p] > kLastColumn) x[p] = kLastColumn;
            if (y[p] < 0) y[p] = 0;
            if (y[p] > kLastRow) y[p] = kLastRow;
            const std::uint32_t a = RandomBelow(state, config.sparkShades);
            const std::uint32_t b = RandomBelow(state, config.sparkBands);
            page[y[p] * kPageWidth + x[p]] =
                static_cast<std::uint8_t>(b * kBandEntries + a + static_cast<std::uint32_t>(config.sparkBase));
        }
    }
}

// Ring projection and walls as core/render.cpp's RenderFrame draws them, written straight: every
// shell corner asks the C library for its own sine and cosine.

constexpr int kSides = 8;
constexpr double kAngleStep = 0.78539816339;

struct ProjectedRing {
    std::int32_t x[kSides], y[kSides];
};
struct Shell {
    ProjectedRing current, previous;
};

void ProjectShell(const TunnelState& state, const Ring& ring, std::int32_t radius, double angle, bool outer,
                  std::int32_t depth, ProjectedRing& projected) {
    for (int k = 0; k < kSides; ++k) {
        const double phi = outer ? -angle : angle;
        const std::int32_t wx = RoundToInt32(std::sin(phi) * radius + ring.centreX);
        const std::int32_t wy = RoundToInt32(std::cos(phi) * radius + ring.centreY);
        projected.x[k] = Project(wx, state.camera.posX, depth, kScreenCentreX);
        projected.y[k] = Project(wy, state.camera.posY, depth, kScreenCentreY);
        angle += kAngleStep;
    }
}

void Wall(TunnelState& state, const Shell& shell, int k, bool second, std::int32_t colour, std::uint8_t* page) {
    const int n = (k + 1) % kSides;
    TriangleVertices& v = state.triangleVertices;
    v.x1 = shell.current.x[k];
    v.y1 = shell.current.y[k];
    v.x2 = second ? shell.current.x[n] : shell.previous.x[k];
    v.y2 = second ? shell.current.y[n] : shell.previous.y[k];
    v.x3 = shell.previous.x[n];
    v.y3 = shell.previous.y[n];
    DrawTriangle(v, colour, page);
}

bool IsEven(std::int32_t v) { return (static_cast<std::uint32_t>(v) & 1u) == 0; }

void DrawWalls(TunnelState& state, const Shell& inner, const Shell& outer, int i, std::int16_t shade,
               std::uint8_t* page) {
    const std::int32_t serial = WrapAdd(i, state.ringSerial);
    for (int k = 0; k < kSides; ++k) {
        switch (state.config->shellStyle) {
        case ShellStyle::StrutShells:
            Wall(state, outer, k, false, shade, page);
            Wall(state, outer, k, true, shade + kBandEntries, page);
            if (IsEven(serial) || k == 0 || k == 4) {
                Wall(state, inner, k, false, shade + 2 * kBandEntries, page);
                Wall(state, inner, k, true, shade + 3 * kBandEntries, page);
            }
            break;
        case ShellStyle::CheckerShells:
            if (!IsEven(WrapAdd(serial, k))) {
                Wall(state, outer, k, false, shade, page);
                Wall(state, inner, k, false, shade + 2 * kBandEntries, page);
            } else {
                Wall(state, outer, k, true, shade + kBandEntries, page);
                Wall(state, inner, k, true, shade + 3 * kBandEntries, page);
            }
            break;
        case ShellStyle::SideBands:
            Wall(state, inner, k, false, (2 * kBandEntries * k + shade) % kPaletteEntries, page);
            Wall(state, inner, k, true, (2 * kBandEntries * k + shade + kBandEntries) % kPaletteEntries, page);
            break;
        }
    }
}

bool RenderFrame(TunnelState& state, std::uint8_t* page) {
    const TunnelConfig& config = *state.config;
    Ring* rings = state.ringTable.rings;
    const bool twoShells = config.shellStyle != ShellStyle::SideBands;
    Shell inner{}, outer{};
    bool sparkDrawn = false;
    for (int i = 0; i < config.ringCount; ++i) {
        Ring& ring = rings[i];
        if (config.hasLight && !sparkDrawn && ring.depth < state.lightDepth && state.lightDepth > 1) {
            DrawSparkCloud(state, page, i);
            sparkDrawn = true;
        }
        inner.previous = inner.current;
        if (twoShells) outer.previous = outer.current;
        double angle;
        const std::int32_t depth = ring.depth;
        if (depth > 0) {
            angle = ring.twist;
        } else {
            if (i == 0 && config.endsOnNearRingZero) return false;
            const Ring& farther = rings[i > 0 ? i - 1 : 0];
            const double t = static_cast<double>(farther.depth - 1) / kRingSpacing;
            angle = farther.twist + (ring.twist - farther.twist) * t;
        }
        if (config.spinInAngle) angle += state.spin;
        const std::int32_t innerRadius = config.hasRadiusWave ? ring.radius : config.innerRadius;
        ProjectShell(state, ring, innerRadius, angle, false, depth, inner.current);
        if (twoShells) ProjectShell(state, ring, config.outerRadius, angle, true, depth, outer.current);
        if (i > 0) {
            const std::int16_t shade =
                config.shadeRule == ShadeRule::LightShade ? LightShade(state, ring.depth) : DepthFog(ring.depth);
            DrawWalls(state, inner, outer, i, shade, page);
        }
        ring.depth = static_cast<std::int16_t>(ring.depth - config.depthStep);
    }
    AdvanceTunnel(state);
    return true;
}

}  // namespace

bool DrawFrame(TunnelState& state, std::uint8_t* page) {
    const TunnelConfig& config = *state.config;
    const std::uint8_t clear = config.hasLight ? GlowColour(state) : 0;
    const std::uint16_t word = static_cast<std::uint16_t>(clear * 0x0101u);
    for (int offset = 0; offset < kPageBytes; offset += 2) std::memcpy(page + offset, &word, 2);
    if (!RenderFrame(state, page)) return false;
    if (config.hasLight) AdvanceLight(state);
    if (config.hasSpin) state.spin += config.spinStep;
    return true;
}

void CopyPage(const std::uint8_t* source, std::uint8_t* destination) {
    for (int offset = 0; offset < kPageBytes; offset += 4) {
        std::uint32_t move;
        std::memcpy(&move, source + offset, 4);
        std::memcpy(destination + offset, &move, 4);
    }
}

}  // namespace tunnel::plain
