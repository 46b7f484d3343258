// bandtunnel's configuration.
#pragma once

#include "config.h"

namespace tunnel {

inline constexpr TunnelConfig bandtunnel = {
    .name = "bandtunnel",
    .bandRamps = {Ramps("FFF"), Ramps("FFT"), Ramps("TFF"), Ramps("FTF")},
    .ringCount = 12,
    .ringSpacing = 32,
    .farDepth = 352,
    .pathAmplitude = 50.0,
    .xStep = 0.2,
    .yStep = 0.25,
    .twistStep = 0.2,
    .glideFrames = 8,
    .depthStep = 4,
    .hasSpin = true,
    .spinStep = -0.04,
    .shellStyle = ShellStyle::SideBands,
    .innerRadius = 20,
    .spinInAngle = true,
    .shadeRule = ShadeRule::DepthFog,
};

}  // namespace tunnel
