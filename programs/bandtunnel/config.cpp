/*
 * Defines bandtunnel's configuration with the four band ramps written as letter constants from
 * ramp_letters, three to a ramp; its glide of 8 frames at depth step 4 covers one ring spacing of
 * 32.
 */
#include "programs.h"

namespace tunnel {

using namespace ramp_letters;

const TunnelConfig bandtunnel = {
    .name = "bandtunnel",
    .bandRamps = {{F, F, F}, {F, F, T}, {T, F, F}, {F, T, F}},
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
