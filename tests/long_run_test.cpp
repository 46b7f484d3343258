// A long flight of every program through the real main program, with the ring table's invariants
// checked after every frame.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstdint>
#include <string>
#include <vector>

#include "headless.h"
#include "main_program.h"
#include "program_param.h"
#include "programs.h"

namespace tunnel {
namespace {

constexpr long kFrames = 100'000;

struct Identity {
    double twist;  // unique to a ring: the path's twist only grows
    int parity;    // of index + ringSerial
};

// The table as the next frame's ring loop will see it.
void CheckTable(const TunnelState& state, std::vector<Identity>& previous, long frame) {
    const TunnelConfig& config = *state.config;
    const int n = config.ringCount;
    const Ring* rings = state.ringTable.rings;
    const Ring& nearest = rings[n - 1];
    const std::string where = std::string(config.name) + " after frame " + std::to_string(frame);

    for (int i = 0; i < n; ++i) {
        ASSERT_EQ(rings[i].depth, nearest.depth + (n - 1 - i) * kRingSpacing) << where << ", ring " << i;
        ASSERT_LE(std::abs(rings[i].centreX), 50) << where;
        ASSERT_LE(std::abs(rings[i].centreY), 50) << where;
        if (config.hasRadiusWave) {
            ASSERT_TRUE(rings[i].radius >= 16 && rings[i].radius <= 68) << where;
        }
    }
    ASSERT_TRUE(nearest.depth <= 0 && nearest.depth > -kRingSpacing) << where << ": nearest at " << nearest.depth;
    ASSERT_TRUE(rings[n - 2].depth >= config.depthStep && rings[n - 2].depth <= kRingSpacing) << where;
    ASSERT_GT(rings[0].depth, 0) << where;

    // The camera glides from the nearest ring's centre, in whole steps, exactly.
    const std::int32_t steps = -nearest.depth / config.depthStep;
    ASSERT_EQ(state.camera.posX, nearest.centreX * kCameraUnits + steps * state.camera.glideX) << where;
    ASSERT_EQ(state.camera.posY, nearest.centreY * kCameraUnits + steps * state.camera.glideY) << where;

    std::vector<Identity> current;
    for (int i = 0; i < n; ++i) {
        const int parity = static_cast<int>(static_cast<std::uint32_t>(i + state.ringSerial) & 1u);
        current.push_back({rings[i].twist, parity});
        for (const Identity& before : previous) {
            if (before.twist == rings[i].twist && config.countsRings) {
                ASSERT_EQ(before.parity, parity) << where << ", ring " << i;
            }
        }
    }
    previous = current;

    if (config.hasLight) {
        ASSERT_EQ(state.lightDepth % 2, 0) << where;
        ASSERT_TRUE(state.lightDepth >= config.lightRestart && state.lightDepth <= config.lightWrapAbove) << where;
    }
}

class LongRun : public testing::TestWithParam<const TunnelConfig*> {};

TEST_P(LongRun, TableInvariantsHoldAtEveryFrame) {
    const TunnelConfig& config = *GetParam();
    Platform platform;
    TunnelState state{};
    std::vector<Identity> previous;
    long recycles = 0;
    std::int32_t serial = 0;
    platform.keysAtFrame.emplace(kFrames, ' ');
    platform.onFrameShown = [&](const Platform& p) {
        if (testing::Test::HasFailure()) return;
        const bool recycled = state.ringTable.rings[config.ringCount - 1].depth == 0;
        recycles += recycled;
        if (config.countsRings) {
            serial += recycled;
            EXPECT_EQ(state.ringSerial, serial);
        }
        CheckTable(state, previous, p.framesShown);
        if (testing::Test::HasFailure()) platform.keyboard.push_back(' ');  // stop at the first fault
    };
    ASSERT_EQ(RunTunnel(config, platform, state), 0);
    ASSERT_EQ(platform.framesShown, kFrames);
    EXPECT_EQ(recycles, kFrames / config.glideFrames);
}

INSTANTIATE_TEST_SUITE_P(AllPrograms, LongRun, testing::ValuesIn(kPrograms), ProgramName);

}  // namespace
}  // namespace tunnel
