// The travelling light, its glow and the spark cloud.
#include "arith.h"
#include "machine.h"
#include "tunnel.h"

namespace tunnel {

namespace {

constexpr std::int32_t Clamp(std::int32_t v, std::int32_t low, std::int32_t high) {
    return v < low ? low : v > high ? high : v;
}

// 63 within a shade step of the light, one less per step farther, never below `dimmest`.
constexpr std::int32_t ShadeByDistance(std::int32_t distance, std::int32_t dimmest) {
    return ClampShade(WrapSub(kBrightestShade, distance / kShadeDistance), dimmest);
}

}  // namespace

std::uint8_t GlowColour(const TunnelState& state) {
    const std::int32_t distance = WrapAbs(WrapSub(state.config->glowCentre, state.lightDepth));
    return static_cast<std::uint8_t>(ShadeByDistance(distance, 0));
}

void AdvanceLight(TunnelState& state) {
    const TunnelConfig& config = *state.config;
    state.lightDepth = WrapAdd(state.lightDepth, config.lightStep);
    if (state.lightDepth > config.lightWrapAbove) state.lightDepth = config.lightRestart;
}

std::int16_t LightShade(const TunnelState& state, std::int16_t depth) {
    const std::int32_t distance = WrapAbs(WrapSub(depth, state.lightDepth));
    return static_cast<std::int16_t>(ShadeByDistance(distance, kDimmestShade));
}

std::uint32_t RandomBelow(TunnelState& state, std::uint32_t n) {
    state.randomSeed = state.randomSeed * 134775813u + 1u;
    return static_cast<std::uint32_t>((static_cast<std::uint64_t>(state.randomSeed) * n) >> 32);
}

void DrawSparkCloud(TunnelState& state, FrameBuffer page, int ringIndex) {
    const TunnelConfig& config = *state.config;
    const Ring& ring = state.ringTable.rings[ringIndex];
    // The ring's centre at the light's depth (> 1 whenever the cloud is drawn).
    const std::int32_t startX = Project(ring.centreX, state.camera.posX, state.lightDepth, kScreenCentreX);
    const std::int32_t startY = Project(ring.centreY, state.camera.posY, state.lightDepth, kScreenCentreY);

    struct Walker {
        std::int32_t x, y;
    };
    Walker walkers[kMaxSparkPoints];
    const int walkerCount = config.sparkPoints;
    for (int p = 0; p < walkerCount; ++p) walkers[p] = {startX, startY};

    const std::int32_t lastStep = WrapSub(config.sparkReach, state.lightDepth);
    for (std::int32_t step = 0; step <= lastStep; ++step) {
        for (int p = 0; p < walkerCount; ++p) {
            Walker& walker = walkers[p];
            walker.x = Clamp(WrapAdd(walker.x, static_cast<std::int32_t>(RandomBelow(state, 5)) - 2), 0, kPageWidth - 1);
            walker.y = Clamp(WrapAdd(walker.y, static_cast<std::int32_t>(RandomBelow(state, 5)) - 2), 0, kPageHeight - 1);
            const std::uint32_t shade = RandomBelow(state, config.sparkShades);
            const std::uint32_t band = RandomBelow(state, config.sparkBands);
            const auto colour = static_cast<std::uint8_t>(band * 64 + shade + static_cast<std::uint32_t>(config.sparkBase));
            StorePixel(static_cast<std::uint16_t>(walker.y * kPageWidth + walker.x), colour, page);
        }
    }
}

}  // namespace tunnel
