// The DAC's 6-bit intensities (0..63) as the 8-bit ones of today's displays and picture files: the
// top bits repeated below, so that 0 stays 0 and 63 becomes 255.
#pragma once

#include <cstdint>

namespace tunnel {

constexpr std::uint8_t WidenDacComponent(std::uint8_t c) { return static_cast<std::uint8_t>((c << 2) | (c >> 4)); }

}  // namespace tunnel
