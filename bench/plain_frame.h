// A plain implementation of a frame, kept beside the benchmark as the yardstick of the engine's
// speed: the frame of core's DrawFrame (core/main_program.cpp), giving the same screen pages,
// written the straightforward way. The rasteriser (plain_rasteriser.h) runs each row through the
// row rule of core/span_rows.h, with its two divisions by subpixelScale at run time, its clamp and
// off-page tests, and one memset per span; every shell corner asks the C library for its own sine
// and cosine; the page is filled 16 bits and copied 32 bits at a time.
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
