// The tunnel engine: ring table and path, travelling light and sparks, ring projection and walls,
// and the frame of the main program that drives them.
#pragma once

#include <cstdint>

#include "arith.h"
#include "config.h"
#include "frame_buffer.h"
#include "page.h"
#include "rasteriser.h"

namespace tunnel {

// Camera units per path unit (the camera is 24.8 fixed point), which is also the projection's scale.
inline constexpr std::int32_t kCameraUnits = 256;
inline constexpr std::int32_t kScreenCentreX = kPageWidth / 2;
inline constexpr std::int32_t kScreenCentreY = kPageHeight / 2;

// A coordinate of the path on the screen, seen from the camera's coordinate at `depth`:
// (v * 256 - camera) div depth + centre. A depth of 0 or less is the plane at depth 1.
constexpr std::int32_t Project(std::int32_t v, std::int32_t camera, std::int32_t depth, std::int32_t centre) {
    const std::int32_t relative = WrapSub(WrapMul(v, kCameraUnits), camera);
    return WrapAdd(depth > 0 ? Div(relative, depth) : relative, centre);
}

// Wall shades run from kDimmestShade to kBrightestShade, one step per kShadeDistance depth units
// (from the viewer or from the light); a band base is added to give the colour.
inline constexpr std::int32_t kBrightestShade = kBandEntries - 1;
inline constexpr std::int32_t kDimmestShade = 1;
inline constexpr std::int32_t kShadeDistance = 5;

constexpr std::int32_t ClampShade(std::int32_t shade, std::int32_t dimmest) {
    return shade < dimmest ? dimmest : shade > kBrightestShade ? kBrightestShade : shade;
}

// One cross-section of the tunnel.
struct Ring {
    std::int16_t depth;    // distance in front of the viewer
    std::int32_t centreX;  // path units
    std::int32_t centreY;
    double twist;          // angle of the first corner, before spin
    std::int32_t radius;   // own radius, where the program has the radius wave
};

// Index 0 is the farthest ring, ringCount - 1 the nearest.
struct RingTable {
    Ring rings[kMaxRings];
};

// The generator of new rings; the phases only ever grow.
struct TunnelPath {
    double twistPhase;
    double xPhase;
    double yPhase;
    double radiusPhase;
};

// The viewer, in 24.8 fixed point: 256 units to a path unit.
struct Camera {
    std::int32_t posX, posY;
    std::int32_t glideX, glideY;  // added once per frame
};

// Everything a program keeps for its whole run. It starts as all zero, apart from the
// configuration, and is then set by the main program and InitTunnel.
struct TunnelState {
    const TunnelConfig* config;
    TriangleVertices triangleVertices;
    RingTable ringTable;
    TunnelPath tunnelPath;
    Camera camera;
    double spin;
    std::int32_t ringSerial;
    std::int32_t lightDepth;
    std::uint32_t randomSeed;
};

// Ring table and path.
void InitTunnel(TunnelState& state);
void StepPath(TunnelState& state, Ring& ring);
void AdvanceTunnel(TunnelState& state);
void RecycleRings(TunnelState& state);

// Travelling light and sparks.
std::uint8_t GlowColour(const TunnelState& state);
void AdvanceLight(TunnelState& state);
std::int16_t LightShade(const TunnelState& state, std::int16_t depth);
std::uint32_t RandomBelow(TunnelState& state, std::uint32_t n);
void DrawSparkCloud(TunnelState& state, FrameBuffer page, int ringIndex);

// Ring projection and walls.
std::int16_t DepthFog(std::int16_t depth);
// Draws the frame into page and advances the tunnel. False when the program must end at once.
bool RenderFrame(TunnelState& state, FrameBuffer page);

}  // namespace tunnel
