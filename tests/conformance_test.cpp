// Every frame 1..600 of every program, run through the real main program on the headless
// platform, has the screen page of the reference lists; and the palette is the reference one.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "headless.h"
#include "main_program.h"
#include "programs.h"

namespace tunnel {
namespace {

std::string DataPath(const std::string& name) { return std::string(TUNNEL_TEST_DATA) + "/conformance/" + name; }

std::vector<std::uint32_t> ReferenceCrcs(const std::string& program) {
    std::ifstream file(DataPath("crc-" + program + ".txt"));
    std::vector<std::uint32_t> crcs;
    long frame;
    std::string crc;
    while (file >> frame >> crc) {
        EXPECT_EQ(frame, static_cast<long>(crcs.size()) + 1);
        crcs.push_back(static_cast<std::uint32_t>(std::stoul(crc, nullptr, 16)));
    }
    return crcs;
}

class Conformance : public testing::TestWithParam<const TunnelConfig*> {};

TEST_P(Conformance, FramesAndPaletteMatchTheReference) {
    const TunnelConfig& config = *GetParam();
    const std::vector<std::uint32_t> expected = ReferenceCrcs(config.name);
    ASSERT_EQ(expected.size(), 600u);

    Platform platform;
    std::vector<std::uint32_t> actual;
    platform.onFrameShown = [&](const Platform& p) {
        actual.push_back(static_cast<std::uint32_t>(crc32(0, p.screen.data(), kPageBytes)));
    };
    platform.keysAtFrame.emplace(600, 'q');
    TunnelState state{};
    ASSERT_EQ(RunTunnel(config, platform, state), 0);
    ASSERT_EQ(actual.size(), 600u);
    for (std::size_t i = 0; i < expected.size(); ++i) {
        ASSERT_EQ(actual[i], expected[i]) << config.name << " frame " << i + 1;
    }

    std::ifstream paletteFile(DataPath("palette-" + std::string(config.name) + ".bin"), std::ios::binary);
    std::vector<char> palette((std::istreambuf_iterator<char>(paletteFile)), std::istreambuf_iterator<char>());
    ASSERT_EQ(palette.size(), 768u);
    EXPECT_TRUE(std::equal(palette.begin(), palette.end(), platform.palette.begin()));
}

INSTANTIATE_TEST_SUITE_P(AllPrograms, Conformance, testing::ValuesIn(kPrograms),
                         [](const auto& info) { return std::string(info.param->name); });

}  // namespace
}  // namespace tunnel
