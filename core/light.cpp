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

namespace {

constexpr std::uint32_t kRandomFactor = 134775813u;

// The generator's seed after one step: seed * kRandomFactor + 1, wrapping.
constexpr std::uint32_t NextSeed(std::uint32_t seed) { return seed * kRandomFactor + 1u; }

// The generator k steps on from a seed, as one multiplication and addition: seed * factor + offset.
struct Jump {
    std::uint32_t factor, offset;
};

constexpr Jump JumpOf(int steps) {
    Jump jump{1u, 0u};
    for (int i = 0; i < steps; ++i) jump = {jump.factor * kRandomFactor, jump.offset * kRandomFactor + 1u};
    return jump;
}

constexpr std::uint32_t Jumped(std::uint32_t seed, Jump jump) { return seed * jump.factor + jump.offset; }

constexpr Jump kOneStep = JumpOf(1), kTwoSteps = JumpOf(2), kThreeSteps = JumpOf(3), kFourSteps = JumpOf(4);
static_assert(Jumped(12345u, kThreeSteps) == NextSeed(NextSeed(NextSeed(12345u))));
static_assert(Jumped(0xffffffffu, kFourSteps) == NextSeed(NextSeed(NextSeed(NextSeed(0xffffffffu)))));

// A number below n from a seed just stepped to.
constexpr std::uint32_t Below(std::uint32_t seed, std::uint32_t n) {
    return static_cast<std::uint32_t>((static_cast<std::uint64_t>(seed) * n) >> 32);
}

// Sparks go to the page in batches of this many, in the order they are drawn.
constexpr int kSparkBatch = 8 * kMaxSparkPoints;

}  // namespace

std::uint32_t RandomBelow(TunnelState& state, std::uint32_t n) {
    state.randomSeed = NextSeed(state.randomSeed);
    return Below(state.randomSeed, n);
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

    const std::uint32_t shades = config.sparkShades;
    const std::uint32_t bands = config.sparkBands;
    const auto base = static_cast<std::uint32_t>(config.sparkBase);
    std::uint32_t seed = state.randomSeed;
    Pixel batch[kSparkBatch];
    int batched = 0;
    const std::int32_t lastStep = WrapSub(config.sparkReach, state.lightDepth);
    for (std::int32_t step = 0; step <= lastStep; ++step) {
        for (int p = 0; p < walkerCount; ++p) {
            // RandomBelow four times: x, y, shade, band. Each seed is taken straight from the
            // walker's first, so that the four multiplications do not wait for each other.
            const std::uint32_t seedX = Jumped(seed, kOneStep);
            const std::uint32_t seedY = Jumped(seed, kTwoSteps);
            const std::uint32_t seedShade = Jumped(seed, kThreeSteps);
            seed = Jumped(seed, kFourSteps);
            Walker& walker = walkers[p];
            walker.x = Clamp(WrapAdd(walker.x, static_cast<std::int32_t>(Below(seedX, 5)) - 2), 0, kPageWidth - 1);
            walker.y = Clamp(WrapAdd(walker.y, static_cast<std::int32_t>(Below(seedY, 5)) - 2), 0, kPageHeight - 1);
            const std::uint32_t colour = Below(seed, bands) * 64 + Below(seedShade, shades) + base;
            batch[batched++] = {static_cast<std::uint16_t>(walker.y * kPageWidth + walker.x),
                                static_cast<std::uint8_t>(colour)};
        }
        if (batched > kSparkBatch - kMaxSparkPoints) {
            StorePixels(batch, batched, page);
            batched = 0;
        }
    }
    if (batched > 0) StorePixels(batch, batched, page);
    state.randomSeed = seed;
}

}  // namespace tunnel
