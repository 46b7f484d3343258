// glowtunnel's configuration.
#pragma once

#include "config.h"

namespace tunnel {

// Configures a strut-shelled tunnel with a moving light and sparks. Each glide is 32 frames of
// depth 1, one ring spacing. The light starts at 40 and moves by 2; its limit of 704 is twice the
// far depth of 352, and it restarts at -320.
inline constexpr TunnelConfig glowtunnel = {
    .name = "glowtunnel",
    .bandRamps = {Ramps("QFT"), Ramps("FTQ"), Ramps("TFF"), Ramps("FTF")},
    .ringCount = 12,
    .ringSpacing = 32,
    .farDepth = 352,
    .pathAmplitude = 50.0,
    .xStep = 0.2,
    .yStep = 0.25,
    .twistStep = 0.2,
    .glideFrames = 32,
    .depthStep = 1,
    .hasSpin = true,
    .spinStep = 0.01,
    .countsRings = true,
    .shellStyle = ShellStyle::StrutShells,
    .innerRadius = 20,
    .outerRadius = 40,
    .spinInAngle = true,
    .shadeRule = ShadeRule::LightShade,
    .hasLight = true,
    .lightStart = 40,
    .lightStep = 2,
    .lightWrapAbove = 704,
    .lightRestart = -320,
    .glowCentre = 320,
    .sparkPoints = 4,
    .sparkReach = 480,
    .sparkShades = 4,
    .sparkBands = 1,
    .sparkBase = 188,
};

}  // namespace tunnel
