// The travelling light, its glow and the spark cloud.
#include "arith.h"
#include "tunnel.h"

namespace tunnel {

namespace {

constexpr std::int32_t kShadeDistance = 5;  // depth units per shade step

constexpr std::int32_t Clamp(std::int32_t v, std::int32_t low, std::int32_t high) {
    return v < low ? low : v > high ? high : v;
}

}  // namespace

std::uint8_t GlowColour(const TunnelState& state) {
    const std::int32_t distance = WrapAbs(WrapSub(state.config->glowCentre, state.lightDepth));
    return static_cast<std::uint8_t>(Clamp(WrapSub(63, distance / kShadeDistance), 0, 63));
}

void AdvanceLight(TunnelState& state) {
    const TunnelConfig& config = *state.config;
    state.lightDepth = WrapAdd(state.lightDepth, config.lightStep);
    if (state.lightDepth > config.lightWrapAbove) state.lightDepth = config.lightRestart;
}

std::int16_t LightShade(const TunnelState& state, std::int16_t depth) {
    const std::int32_t distance = WrapAbs(WrapSub(depth, state.lightDepth));
    return static_cast<std::int16_t>(Clamp(WrapSub(63, distance / kShadeDistance), 1, 63));
}

std::uint32_t RandomBelow(TunnelState& state, std::uint32_t n) {
    state.randomSeed = state.randomSeed * 134775813u + 1u;
    return static_cast<std::uint32_t>((static_cast<std::uint64_t>(state.randomSeed) * n) >> 32);
}

void DrawSparkCloud(TunnelState& state, FrameBuffer page, int ringIndex) {
    const TunnelConfig& config = *state.config;
    const Ring& ring = state.ringTable.rings[ringIndex];
    const std::int32_t startX =
        WrapAdd(Div(WrapSub(WrapMul(ring.centreX, 256), state.camera.posX), state.lightDepth), kPageWidth / 2);
    const std::int32_t startY =
        WrapAdd(Div(WrapSub(WrapMul(ring.centreY, 256), state.camera.posY), state.lightDepth), kPageHeight / 2);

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
