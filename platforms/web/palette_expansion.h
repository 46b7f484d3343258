// The screen page through the palette into the RGBA picture a canvas takes: for the page's
// platform, and for the benchmark that times it beside the drawing (bench/web_frame_benchmark.cpp).
#pragma once

#include <cstdint>

#include "page.h"

namespace tunnel {

// Every pair of colour indices, as the two RGBA pixels they show (the first in the low half): with
// it the expansion takes two pixels a lookup and a store, twice as fast as one, and the frames'
// runs of one colour keep the lookups to few places of the table.
struct ColourPairs {
    std::uint64_t pixels[256 * 256];
};

// colours: the palette widened to RGBA, red in the lowest byte.
inline void MakeColourPairs(const std::uint32_t (&colours)[256], ColourPairs& pairs) {
    for (int pair = 0; pair < 256 * 256; ++pair) {
        pairs.pixels[pair] = colours[pair & 0xff] | std::uint64_t{colours[pair >> 8]} << 32;
    }
}

// The page through the pairs into the picture, four pixels from each load of the page.
inline void ExpandPage(const std::uint8_t* page, const ColourPairs& pairs, std::uint32_t* picture) {
    for (int offset = 0; offset < kPageBytes; offset += 4) {
        std::uint32_t four;
        __builtin_memcpy(&four, page + offset, 4);
        const std::uint64_t first = pairs.pixels[four & 0xffff];
        const std::uint64_t second = pairs.pixels[four >> 16];
        __builtin_memcpy(picture + offset, &first, 8);
        __builtin_memcpy(picture + offset + 2, &second, 8);
    }
}

}  // namespace tunnel
