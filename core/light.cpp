// The travelling light, its glow and the spark cloud.
#include "arith.h"
#include "machine.h"
#include "tunnel.h"

namespace tunnel {

namespace {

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

// The generator 4 * p steps on, for the p walkers before one in a walk step: each walker draws four
// numbers a step.
constexpr Jump kWalkersJump[kMaxSparkPoints + 1] = {JumpOf(0),  JumpOf(4),  JumpOf(8),  JumpOf(12), JumpOf(16),
                                                    JumpOf(20), JumpOf(24), JumpOf(28), JumpOf(32)};
static_assert(Jumped(777u, kWalkersJump[8]) == Jumped(Jumped(777u, JumpOf(16)), JumpOf(16)));

// Walk steps drawn at a time, walker by walker, before their pixels go to the page in order: the
// fewer stretches, the fewer times each walker's position and seed are taken up and put back (a
// batch of 2 KB on the stack for 8 walkers).
constexpr int kChunkSteps = 64;

// A walker's position only ever moves onto the page's edge when a step takes it off.
constexpr std::int32_t OntoPage(std::int32_t v, std::int32_t last) {
    return static_cast<std::uint32_t>(v) <= static_cast<std::uint32_t>(last) ? v : v < 0 ? 0 : last;
}

struct Walker {
    std::int32_t x, y;
    std::uint32_t seed;  // before its draws of the next step
};

// The spark colours: sparkBase plus a shade below sparkShades plus the first entry of a band below
// sparkBands.
struct SparkColours {
    std::uint32_t shades, bands, base;
};

// One walker's steps, its pixels `stride` apart from `pixel` to `end`. With one band the band's draw
// is always 0, so it is not computed (its seed is still skipped, with the others').
template <bool kOneBand>
[[gnu::always_inline]] inline void Walk(Walker& walker, Pixel* pixel, const Pixel* end, int stride, Jump stepJump,
                                        SparkColours colours) {
    std::int32_t x = walker.x, y = walker.y;
    std::uint32_t seed = walker.seed;
    for (; pixel != end; pixel += stride) {
        x = OntoPage(WrapAdd(x, static_cast<std::int32_t>(Below(Jumped(seed, kOneStep), 5)) - 2), kPageWidth - 1);
        y = OntoPage(WrapAdd(y, static_cast<std::int32_t>(Below(Jumped(seed, kTwoSteps), 5)) - 2), kPageHeight - 1);
        const std::uint32_t band = kOneBand ? 0 : Below(Jumped(seed, kFourSteps), colours.bands);
        const std::uint32_t colour = band * kBandEntries + Below(Jumped(seed, kThreeSteps), colours.shades) + colours.base;
        *pixel = {static_cast<std::uint16_t>(y * kPageWidth + x), static_cast<std::uint8_t>(colour)};
        seed = Jumped(seed, stepJump);
    }
    walker = {x, y, seed};
}

}  // namespace

std::uint32_t RandomBelow(TunnelState& state, std::uint32_t n) {
    state.randomSeed = NextSeed(state.randomSeed);
    return Below(state.randomSeed, n);
}

// The walkers take their steps in turn, each step four draws of the generator (x move, y move,
// shade, band), and the page gets their pixels in that order. Walker p's draws in step q are those
// after 4 * (q * walkers + p) draws from the cloud's first seed, so each walker can walk a stretch
// of steps on its own, its seed jumping over the others' draws (one multiplication and addition, as
// the other three draws are from its seed), its position and seed in registers, the pixels put in
// their place in the batch; then the batch goes to the page.
void DrawSparkCloud(TunnelState& state, FrameBuffer page, int ringIndex) {
    const TunnelConfig& config = *state.config;
    const Ring& ring = state.ringTable.rings[ringIndex];
    // The ring's centre at the light's depth (> 1 whenever the cloud is drawn).
    const std::int32_t startX = Project(ring.centreX, state.camera.posX, state.lightDepth, kScreenCentreX);
    const std::int32_t startY = Project(ring.centreY, state.camera.posY, state.lightDepth, kScreenCentreY);
    const std::int32_t lastStep = WrapSub(config.sparkReach, state.lightDepth);
    if (lastStep < 0) return;

    Walker walkers[kMaxSparkPoints];
    const int walkerCount = config.sparkPoints;
    for (int p = 0; p < walkerCount; ++p) walkers[p] = {startX, startY, Jumped(state.randomSeed, kWalkersJump[p])};
    const Jump stepJump = kWalkersJump[walkerCount];
    const SparkColours colours = {config.sparkShades, config.sparkBands, static_cast<std::uint32_t>(config.sparkBase)};

    Pixel batch[kChunkSteps * kMaxSparkPoints];
    for (std::int32_t done = 0; done <= lastStep; done += kChunkSteps) {
        const std::int32_t steps = lastStep - done < kChunkSteps ? lastStep - done + 1 : kChunkSteps;
        const int count = steps * walkerCount;
        for (int p = 0; p < walkerCount; ++p) {
            if (colours.bands == 1) {
                Walk<true>(walkers[p], batch + p, batch + p + count, walkerCount, stepJump, colours);
            } else {
                Walk<false>(walkers[p], batch + p, batch + p + count, walkerCount, stepJump, colours);
            }
        }
        StorePixels(batch, count, page);
    }
    // After the last step, walker 0's seed is the one after every draw of the cloud.
    if (walkerCount > 0) state.randomSeed = walkers[0].seed;
}

}  // namespace tunnel
