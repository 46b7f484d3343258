// The engine's frame written the straightforward way: the frame of core's DrawFrame
// (core/main_program.cpp), giving the same screen pages. The rasteriser (plain_rasteriser.h) runs
// each row through the row rule of core/span_rows.h, with its two divisions by the subpixel scale
// at run time, its clamp and off-page tests, and one memset per span; every shell corner asks the
// C library for its own sine and cosine; the page is filled 16 bits and copied 32 bits at a time.
// tests/reference_frame_test.cpp holds the engine's frames to these; bench/plain_ratio.cpp times
// the engine against them, the yardstick of its speed (docs/speed.md).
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
