// twintunnel's configuration.
#pragma once

#include "config.h"

namespace tunnel {

// Configures 12 strut-shelled rings out to depth 352, shaded by depth and without a light. A
// change to glideFrames or depthStep must keep their product, here 16 x 2, at the ring spacing of
// 32.
inline constexpr TunnelConfig twintunnel = {
    .name = "twintunnel",
    .bandRamps = {Ramps("QFT"), Ramps("FTQ"), Ramps("TFF"), Ramps("FTF")},
    .ringCount = 12,
    .ringSpacing = 32,
    .farDepth = 352,
    .pathAmplitude = 50.0,
    .xStep = 0.2,
    .yStep = 0.25,
    .twistStep = 0.2,
    .glideFrames = 16,
    .depthStep = 2,
    .hasSpin = true,
    .spinStep = 0.02,
    .countsRings = true,
    .shellStyle = ShellStyle::StrutShells,
    .innerRadius = 20,
    .outerRadius = 40,
    .spinInAngle = true,
    .shadeRule = ShadeRule::DepthFog,
};

}  // namespace tunnel
