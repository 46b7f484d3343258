// A plain implementation of a frame, kept beside the benchmark as the yardstick of the engine's
// speed: the same rules, written the straightforward way. The rasteriser runs each row through its
// two divisions by subpixelScale, its clamp and off-page tests and one memset per span, every shell
// corner asks the C library for its own sine and cosine, and the page fill and copy are the 16-bit
// and 32-bit loops of the rules.
#pragma once

#include <cstdint>

#include "tunnel.h"

namespace tunnel::plain {

// FillPage with the clear colour, RenderFrame and the light and spin steps, as DrawFrame does;
// false when the program ends.
bool DrawFrame(TunnelState& state, std::uint8_t* page);
// The copy of the page to the screen.
void CopyPage(const std::uint8_t* source, std::uint8_t* destination);

}  // namespace tunnel::plain
