// Ring projection and the drawing of the walls between rings.
#include "arith.h"
#include "machine.h"
#include "tunnel.h"

namespace tunnel {

namespace {

constexpr int kSides = 8;
constexpr double kAngleStep = 0.78539816339;  // between neighbouring corners, a hair below pi/4

// One shell of one ring on the screen.
struct ProjectedRing {
    std::int32_t x[kSides];
    std::int32_t y[kSides];
};

// The edges of a shell's walls between the previous ring and the current one, each set up by the
// first triangle that needs it and shared with the other one that has it (rasteriser.h): the sides
// of the two rings (corner k to corner k + 1), the rungs between them (corner k to corner k) and the
// diagonals (current corner k to previous corner k + 1).
struct WallEdges {
    TriangleEdge sides[kSides];
    TriangleEdge previousSides[kSides];
    TriangleEdge rungs[kSides];
    TriangleEdge diagonals[kSides];
};

// The current and previous projection of a shell, and the edges of the wall between them.
struct Shell {
    ProjectedRing current;
    ProjectedRing previous;
    WallEdges edges;
};

// The current ring becomes the previous one: its sides are the previous ring's now, and the new
// ring's edges are not known yet.
void NextRing(Shell& shell) {
    shell.previous = shell.current;
    for (int k = 0; k < kSides; ++k) {
        shell.edges.previousSides[k] = shell.edges.sides[k];
        shell.edges.sides[k].known = false;
        shell.edges.rungs[k].known = false;
        shell.edges.diagonals[k].known = false;
    }
}

// The inner (or only) shell turns with the ring's angle; the outer one mirrors it about the
// vertical through the ring's centre and turns the other way: its corner k is at the negated angle
// of the inner shell's corner k.
enum class Shells { One, Two };

// The two triangles of a side's wall.
enum class WallHalf { First, Second };

// One corner of a shell: the point at (sine, cosine) * radius from the ring's centre, projected.
void ProjectCorner(const TunnelState& state, const Ring& ring, double sine, double cosine, double radius,
                   std::int32_t depth, ProjectedRing& projected, int k) {
    const Camera& camera = state.camera;
    const std::int32_t wx = RoundToInt32(sine * radius + static_cast<double>(ring.centreX));
    const std::int32_t wy = RoundToInt32(cosine * radius + static_cast<double>(ring.centreY));
    projected.x[k] = Project(wx, camera.posX, depth, kScreenCentreX);
    projected.y[k] = Project(wy, camera.posY, depth, kScreenCentreY);
}

// Projects the octagons of the ring's shells, first corner at `angle` for the inner shell and at
// -angle for the outer one. depth > 0 divides by the depth; otherwise the ring lies on the plane at
// depth 1. The two shells share each corner's sine and cosine: the sine of the negated angle is the
// negated sine and its cosine the same cosine, exactly, in the C library's sine and cosine as in
// the 387's fsin and fcos.
void ProjectShells(const TunnelState& state, const Ring& ring, std::int32_t innerRadius, std::int32_t outerRadius,
                   double angle, Shells shells, std::int32_t depth, ProjectedRing& inner, ProjectedRing& outer) {
    for (int k = 0; k < kSides; ++k) {
        double sine, cosine;
        SineCosine(angle, sine, cosine);
        ProjectCorner(state, ring, sine, cosine, innerRadius, depth, inner, k);
        if (shells == Shells::Two) ProjectCorner(state, ring, -sine, cosine, outerRadius, depth, outer, k);
        angle += kAngleStep;
    }
}

// The wall of side k between the previous ring (farther) and the current one: the first triangle
// is cur[k], prev[k], prev[n]; the second cur[k], cur[n], prev[n]. Each edge is named by the vertex
// opposite it.
[[gnu::always_inline]] inline void FillWallTriangle(TunnelState& state, Shell& shell, int k, WallHalf half, std::int32_t colour,
                                                   FrameBuffer page) {
    const int n = (k + 1) % kSides;
    const ProjectedRing& cur = shell.current;
    const ProjectedRing& prev = shell.previous;
    WallEdges& edges = shell.edges;
    TriangleVertices& v = state.triangleVertices;
    v.x1 = cur.x[k];
    v.y1 = cur.y[k];
    if (half == WallHalf::Second) {
        v.x2 = cur.x[n];
        v.y2 = cur.y[n];
    } else {
        v.x2 = prev.x[k];
        v.y2 = prev.y[k];
    }
    v.x3 = prev.x[n];
    v.y3 = prev.y[n];
    const TriangleEdges opposite =
        half == WallHalf::Second ? TriangleEdges{{&edges.rungs[n], &edges.diagonals[k], &edges.sides[k]}}
                                 : TriangleEdges{{&edges.previousSides[k], &edges.diagonals[k], &edges.rungs[k]}};
    FillTriangle(v, colour, opposite, page);
}

constexpr bool IsEven(std::int32_t v) { return (static_cast<std::uint32_t>(v) & 1u) == 0; }

// The first entry of side k's first band where the sides take two bands each by their parity.
constexpr std::int32_t SideBand(int k) { return IsEven(k) ? 0 : 2 * kBandEntries; }

void DrawWalls(TunnelState& state, Shell& inner, Shell& outer, int i, std::int16_t shade,
               FrameBuffer page) {
    const TunnelConfig& config = *state.config;
    const std::int32_t serial = WrapAdd(i, state.ringSerial);
    for (int k = 0; k < kSides; ++k) {
        switch (config.shellStyle) {
        case ShellStyle::StrutShells:
            FillWallTriangle(state, outer, k, WallHalf::First, shade, page);
            FillWallTriangle(state, outer, k, WallHalf::Second, shade + kBandEntries, page);
            if (IsEven(serial) || k == 0 || k == 4) {
                FillWallTriangle(state, inner, k, WallHalf::First, shade + 2 * kBandEntries, page);
                FillWallTriangle(state, inner, k, WallHalf::Second, shade + 3 * kBandEntries, page);
            }
            break;
        case ShellStyle::CheckerShells:
            if (!IsEven(WrapAdd(serial, k))) {
                FillWallTriangle(state, outer, k, WallHalf::First, shade, page);
                FillWallTriangle(state, inner, k, WallHalf::First, shade + 2 * kBandEntries, page);
            } else {
                FillWallTriangle(state, outer, k, WallHalf::Second, shade + kBandEntries, page);
                FillWallTriangle(state, inner, k, WallHalf::Second, shade + 3 * kBandEntries, page);
            }
            break;
        case ShellStyle::SideBands:
            // Even sides in bands 0 and 1, odd ones in bands 2 and 3.
            FillWallTriangle(state, inner, k, WallHalf::First, SideBand(k) + shade, page);
            FillWallTriangle(state, inner, k, WallHalf::Second, SideBand(k) + shade + kBandEntries, page);
            break;
        }
    }
}

}  // namespace

std::int16_t DepthFog(std::int16_t depth) {
    return static_cast<std::int16_t>(ClampShade(kBrightestShade - depth / kShadeDistance, kDimmestShade));
}

bool RenderFrame(TunnelState& state, FrameBuffer page) {
    const TunnelConfig& config = *state.config;
    Ring* rings = state.ringTable.rings;
    const bool twoShells = config.shellStyle != ShellStyle::SideBands;
    // Ring 0 moves these into the previous buffers, where no wall reads them.
    Shell inner{}, outer{};
    bool sparkDrawn = false;

    for (int i = 0; i < config.ringCount; ++i) {
        Ring& ring = rings[i];
        if (config.hasLight && !sparkDrawn && ring.depth < state.lightDepth && state.lightDepth > 1) {
            DrawSparkCloud(state, page, i);
            sparkDrawn = true;
        }

        NextRing(inner);
        if (twoShells) NextRing(outer);

        double angle;
        const std::int32_t depth = ring.depth;
        if (depth > 0) {
            angle = ring.twist;
        } else {
            // Ring 0 is created far away and never gets here; the near case needs a farther ring.
            if (i == 0 && config.endsOnNearRingZero) return false;
            const Ring& farther = rings[i > 0 ? i - 1 : 0];
            const double t = static_cast<double>(farther.depth - 1) / kRingSpacing;
            angle = farther.twist + (ring.twist - farther.twist) * t;
        }
        if (config.spinInAngle) angle += state.spin;

        const std::int32_t innerRadius = config.hasRadiusWave ? ring.radius : config.innerRadius;
        ProjectShells(state, ring, innerRadius, config.outerRadius, angle, twoShells ? Shells::Two : Shells::One, depth,
                      inner.current, outer.current);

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

}  // namespace tunnel
