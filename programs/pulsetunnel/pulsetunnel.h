// pulsetunnel's configuration.
#pragma once

#include "config.h"

namespace tunnel {

// Configures 17 rings, so the far depth is 16 x 32 = 512, and a glide of 32 single steps. The
// radius wave has base 42 and amplitude 26, which leaves at least 16 at its narrowest. The light's
// limit of 1024 is twice the far depth.
inline constexpr TunnelConfig pulsetunnel = {
    .name = "pulsetunnel",
    .bandRamps = {Ramps("FFF"), Ramps("FFT"), Ramps("TFF"), Ramps("FTF")},
    .ringCount = 17,
    .ringSpacing = 32,
    .farDepth = 512,
    .pathAmplitude = 50.0,
    .xStep = 0.2,
    .yStep = 0.25,
    .twistStep = 0.2,
    .hasRadiusWave = true,
    .radiusBase = 42,
    .radiusAmplitude = 26.0,
    .radiusStep = 0.1,
    .glideFrames = 32,
    .depthStep = 1,
    .shellStyle = ShellStyle::SideBands,
    .shadeRule = ShadeRule::LightShade,
    .endsOnNearRingZero = true,
    .hasLight = true,
    .lightStart = 40,
    .lightStep = 2,
    .lightWrapAbove = 1024,
    .lightRestart = -320,
    .glowCentre = 480,
    .sparkPoints = 8,
    .sparkReach = 480,
    .sparkShades = 6,
    .sparkBands = 3,
    .sparkBase = 58,
};

}  // namespace tunnel
