// checkertunnel's configuration.
#pragma once

#include "config.h"

namespace tunnel {

// Configures 12 rings with a checkered shell between radii 18 and 40. The glide takes 16 frames at
// depth step 2, so it ends where the next ring stood, 32 further, which a static_assert in
// programs.h requires.
inline constexpr TunnelConfig checkertunnel = {
    .name = "checkertunnel",
    .bandRamps = {Ramps("TFQ"), Ramps("QTF"), Ramps("FFT"), Ramps("FTF")},
    .ringCount = 12,
    .ringSpacing = 32,
    .farDepth = 352,
    .pathAmplitude = 50.0,
    .xStep = 0.2,
    .yStep = 0.25,
    .twistStep = 0.1,
    .glideFrames = 16,
    .depthStep = 2,
    .hasSpin = true,
    .spinStep = -0.03,
    .countsRings = true,
    .shellStyle = ShellStyle::CheckerShells,
    .innerRadius = 18,
    .outerRadius = 40,
    .spinInAngle = true,
    .shadeRule = ShadeRule::DepthFog,
};

}  // namespace tunnel
