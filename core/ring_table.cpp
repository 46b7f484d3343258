// Ring table, path and camera.
#include "arith.h"
#include "machine.h"
#include "tunnel.h"

namespace tunnel {

namespace {

// The camera's glide towards the second-nearest ring, over glideFrames frames.
void AimCamera(TunnelState& state) {
    const TunnelConfig& config = *state.config;
    const Ring& target = state.ringTable.rings[config.ringCount - 2];
    Camera& camera = state.camera;
    camera.glideX = Div(WrapSub(WrapMul(target.centreX, kCameraUnits), camera.posX), config.glideFrames);
    camera.glideY = Div(WrapSub(WrapMul(target.centreY, kCameraUnits), camera.posY), config.glideFrames);
}

}  // namespace

// Fills the ring from the phases as they stand, then moves them on one step, so the order of calls
// is the order of rings along the path. Depth is left to the caller.
void StepPath(TunnelState& state, Ring& ring) {
    const TunnelConfig& config = *state.config;
    TunnelPath& path = state.tunnelPath;
    ring.centreX = RoundToInt32(Sine(path.xPhase) * config.pathAmplitude);
    ring.centreY = RoundToInt32(Cosine(path.yPhase) * config.pathAmplitude);
    ring.twist = path.twistPhase;
    if (config.hasRadiusWave) {
        ring.radius = RoundToInt32(Sine(path.radiusPhase) * config.radiusAmplitude) + config.radiusBase;
    }
    path.twistPhase += config.twistStep;
    path.xPhase += config.xStep;
    path.yPhase += config.yStep;
    if (config.hasRadiusWave) path.radiusPhase += config.radiusStep;
}

void InitTunnel(TunnelState& state) {
    const TunnelConfig& config = *state.config;
    state.tunnelPath = {};
    state.ringSerial = 0;
    // Nearest ring first: the phases then end just past the farthest ring, where RecycleRings
    // carries the path on.
    for (int i = config.ringCount - 1; i >= 0; --i) {
        Ring& ring = state.ringTable.rings[i];
        // With 5 rings spaced 10 apart, index 4 gets depth 0 and index 0 gets 40.
        ring.depth = static_cast<std::int16_t>((config.ringCount - 1 - i) * config.ringSpacing);
        StepPath(state, ring);
    }
    const Ring& nearest = state.ringTable.rings[config.ringCount - 1];
    state.camera.posX = WrapMul(nearest.centreX, kCameraUnits);
    state.camera.posY = WrapMul(nearest.centreY, kCameraUnits);
    // Needs both the finished rings and the camera position, since the glide is their difference.
    AimCamera(state);
    state.spin = 0.0;
}

void AdvanceTunnel(TunnelState& state) {
    Camera& camera = state.camera;
    camera.posX = WrapAdd(camera.posX, camera.glideX);
    camera.posY = WrapAdd(camera.posY, camera.glideY);
    if (state.ringTable.rings[state.config->ringCount - 2].depth <= 0) RecycleRings(state);
}

void RecycleRings(TunnelState& state) {
    const TunnelConfig& config = *state.config;
    Ring* rings = state.ringTable.rings;
    // Copies from the near end, dropping the nearest ring; the other direction would spread ring 0
    // over the whole table.
    for (int i = config.ringCount - 1; i >= 1; --i) rings[i] = rings[i - 1];
    rings[0].depth = static_cast<std::int16_t>(config.farDepth);
    StepPath(state, rings[0]);
    // After the shift the second-nearest slot holds a new ring. Measuring from the camera's actual
    // position keeps division remainders from adding up.
    AimCamera(state);
    if (config.countsRings) state.ringSerial = WrapAdd(state.ringSerial, 1);
}

}  // namespace tunnel
