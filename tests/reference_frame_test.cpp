// The engine's frames (core/main_program.cpp's DrawFrame, on the flat page operations) against the
// same frames written the straightforward way (reference/plain_frame.cpp), frame by frame from the
// start, so that neither can change what it draws without the other.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "machine.h"
#include "main_program.h"
#include "plain_frame.h"
#include "program_param.h"
#include "programs.h"

namespace tunnel {
namespace {

// Some 70 seconds of each program's flight: every ring recycled many times, the light's travel
// wrapped around more than once.
constexpr int kFrames = 5000;

class ReferenceFrame : public testing::TestWithParam<const TunnelConfig*> {};

TEST_P(ReferenceFrame, TheEnginesScreenPagesAreThePlainFramesOnes) {
    const TunnelConfig& config = *GetParam();
    std::vector<std::uint8_t> engineOffscreen(kPageBytes), engineScreen(kPageBytes);
    std::vector<std::uint8_t> plainOffscreen(kPageBytes), plainScreen(kPageBytes);
    TunnelState engine{}, plain{};
    StartTunnel(engine, config);
    StartTunnel(plain, config);
    int frame = 1;
    for (; frame <= kFrames; ++frame) {
        const bool engineGoesOn = DrawFrame(engine, FrameBuffer{engineOffscreen.data()});
        const bool plainGoesOn = plain::DrawFrame(plain, plainOffscreen.data());
        ASSERT_EQ(engineGoesOn, plainGoesOn) << "frame " << frame << ": one of the two ends the program";
        if (!engineGoesOn) break;
        CopyPage(FrameBuffer{engineOffscreen.data()}, FrameBuffer{engineScreen.data()});
        plain::CopyPage(plainOffscreen.data(), plainScreen.data());
        const auto [differs, _] = std::mismatch(engineScreen.begin(), engineScreen.end(), plainScreen.begin());
        ASSERT_TRUE(differs == engineScreen.end())
            << "frame " << frame << ": pixel (" << (differs - engineScreen.begin()) % kPageWidth << ", "
            << (differs - engineScreen.begin()) / kPageWidth << ") is " << int(*differs) << ", the plain frame's "
            << int(plainScreen[static_cast<std::size_t>(differs - engineScreen.begin())]);
    }
    EXPECT_GT(frame, kFrames) << "the program ended at frame " << frame;
}

INSTANTIATE_TEST_SUITE_P(AllPrograms, ReferenceFrame, testing::ValuesIn(kPrograms), ProgramName);

}  // namespace
}  // namespace tunnel
