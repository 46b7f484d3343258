// The five programs' configurations.
#pragma once

#include <string_view>

#include "config.h"

namespace tunnel {

// The palette ramps as the configurations write them.
namespace ramp_letters {
inline constexpr Ramp F = Ramp::FullRamp;
inline constexpr Ramp T = Ramp::ThreeQuarterRamp;
inline constexpr Ramp Q = Ramp::QuarterRamp;
}  // namespace ramp_letters

extern const TunnelConfig glowtunnel;
extern const TunnelConfig pulsetunnel;
extern const TunnelConfig twintunnel;
extern const TunnelConfig checkertunnel;
extern const TunnelConfig bandtunnel;

inline const TunnelConfig* const kPrograms[] = {&glowtunnel, &pulsetunnel, &twintunnel, &checkertunnel, &bandtunnel};

// The program of that name, or nullptr.
inline const TunnelConfig* FindProgram(std::string_view name) {
    for (const TunnelConfig* program : kPrograms) {
        if (name == program->name) return program;
    }
    return nullptr;
}

}  // namespace tunnel
