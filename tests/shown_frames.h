// The frames a program shows, as the headless platform has them: what the tests of the video
// recorder hand to it and compare the decoded videos with.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "headless.h"
#include "main_program.h"
#include "programs.h"

namespace tunnel::testing_support {

struct ShownFrames {
    std::vector<std::vector<std::uint8_t>> pages;  // frame n is pages[n - 1]
    std::vector<std::uint8_t> palette;             // 768 bytes, 6-bit
    const std::uint8_t* Page(long number) const { return pages[static_cast<std::size_t>(number - 1)].data(); }
};

// Frames 1..frames of the program, a key arriving during the last.
inline ShownFrames RunShowing(const char* program, long frames) {
    ShownFrames shown;
    auto platform = std::make_unique<Platform>();
    platform->keysAtFrame.emplace(frames, ' ');
    platform->onFrameShown = [&](Platform& p) {
        shown.pages.emplace_back(p.screen.begin(), p.screen.end());
        shown.palette.assign(p.palette.begin(), p.palette.end());
    };
    auto state = std::make_unique<TunnelState>();
    RunTunnel(*FindProgram(program), *platform, *state);
    return shown;
}

}  // namespace tunnel::testing_support
