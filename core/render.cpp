// Ring projection and the drawing of the walls between rings.
#include "arith.h"
#include "machine.h"
#include "tunnel.h"

namespace tunnel {

namespace {

constexpr int kSides = 8;
constexpr double kAngleStep = 0.78539816339;  // between neighbouring corners, a hair below pi/4
constexpr double kNearDivisor = kRingSpacing;

// One shell of one ring on the screen.
struct ProjectedRing {
    std::int32_t x[kSides];
    std::int32_t y[kSides];
};

// The current and previous projection of a shell.
struct Shell {
    ProjectedRing current;
    ProjectedRing previous;
};

// The inner (or only) shell turns with the ring's angle; the outer one mirrors it about the
// vertical through the ring's centre and turns the other way.
enum class ShellSide { Inner, Outer };

// The two triangles of a side's wall.
enum class WallHalf { First, Second };

// Projects the octagon of `radius` round the ring's centre, first corner at `angle` (negated for
// the outer shell). depth > 0 divides by the depth; otherwise the ring lies on the plane at depth 1.
void ProjectShell(const TunnelState& state, const Ring& ring, std::int32_t radius, double angle, ShellSide side,
                  std::int32_t depth, ProjectedRing& projected) {
    const Camera& camera = state.camera;
    const double r = radius;
    const double centreX = ring.centreX;
    const double centreY = ring.centreY;
    for (int k = 0; k < kSides; ++k) {
        const double phi = side == ShellSide::Outer ? -angle : angle;
        const std::int32_t wx = RoundToInt32(Sine(phi) * r + centreX);
        const std::int32_t wy = RoundToInt32(Cosine(phi) * r + centreY);
        projected.x[k] = Project(wx, camera.posX, depth, kScreenCentreX);
        projected.y[k] = Project(wy, camera.posY, depth, kScreenCentreY);
        angle += kAngleStep;
    }
}

// The wall of side k between the previous ring (farther) and the current one: the first triangle
// is cur[k], prev[k], prev[n]; the second cur[k], cur[n], prev[n].
void FillWallTriangle(TunnelState& state, const Shell& shell, int k, WallHalf half, std::int32_t colour,
                      FrameBuffer page) {
    const int n = (k + 1) % kSides;
    const ProjectedRing& cur = shell.current;
    const ProjectedRing& prev = shell.previous;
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
    FillTriangle(v, state.subpixelScale, colour, page);
}

constexpr bool IsEven(std::int32_t v) { return (static_cast<std::uint32_t>(v) & 1u) == 0; }

void DrawWalls(TunnelState& state, const Shell& inner, const Shell& outer, int i, std::int16_t shade,
               FrameBuffer page) {
    const TunnelConfig& config = *state.config;
    const std::int32_t serial = WrapAdd(i, state.ringSerial);
    for (int k = 0; k < kSides; ++k) {
        switch (config.shellStyle) {
        case ShellStyle::StrutShells:
            FillWallTriangle(state, outer, k, WallHalf::First, shade, page);
            FillWallTriangle(state, outer, k, WallHalf::Second, shade + 64, page);
            if (IsEven(serial) || k == 0 || k == 4) {
                FillWallTriangle(state, inner, k, WallHalf::First, shade + 128, page);
                FillWallTriangle(state, inner, k, WallHalf::Second, shade + 192, page);
            }
            break;
        case ShellStyle::CheckerShells:
            if (!IsEven(WrapAdd(serial, k))) {
                FillWallTriangle(state, outer, k, WallHalf::First, shade, page);
                FillWallTriangle(state, inner, k, WallHalf::First, shade + 128, page);
            } else {
                FillWallTriangle(state, outer, k, WallHalf::Second, shade + 64, page);
                FillWallTriangle(state, inner, k, WallHalf::Second, shade + 192, page);
            }
            break;
        case ShellStyle::SideBands:
            FillWallTriangle(state, inner, k, WallHalf::First, (128 * k + shade) % 256, page);
            FillWallTriangle(state, inner, k, WallHalf::Second, (128 * k + shade + 64) % 256, page);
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

        inner.previous = inner.current;
        if (twoShells) outer.previous = outer.current;

        double angle;
        const std::int32_t depth = ring.depth;
        if (depth > 0) {
            angle = ring.twist;
        } else {
            // Ring 0 is created far away and never gets here; the near case needs a farther ring.
            if (i == 0 && config.endsOnNearRingZero) return false;
            const Ring& farther = rings[i > 0 ? i - 1 : 0];
            const double t = static_cast<double>(farther.depth - 1) / kNearDivisor;
            angle = farther.twist + (ring.twist - farther.twist) * t;
        }
        if (config.spinInAngle) angle += state.spin;

        const std::int32_t innerRadius = config.hasRadiusWave ? ring.radius : config.innerRadius;
        ProjectShell(state, ring, innerRadius, angle, ShellSide::Inner, depth, inner.current);
        if (twoShells) ProjectShell(state, ring, config.outerRadius, angle, ShellSide::Outer, depth, outer.current);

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
