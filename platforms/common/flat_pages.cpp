// Page operations for pages that are plain memory.
//
// A frame is some 7000 spans of 16 pixels on average, so a span must cost a few stores and no call:
// DrawSpans keeps each row's work to two additions, two shifts and, by the span's length, two
// overlapping stores of 1, 2, 4, 8 or 16 bytes, or a short run of 32-byte stores for a long span.
#include <cstring>

#include "machine.h"
#include "span_rows.h"

namespace tunnel {

namespace {

// The colour in every byte of a 16-byte store. The vector type has the compiler's own alignment-free
// loads and stores behind __builtin_memcpy, whatever the target's vector unit.
typedef std::uint8_t Bytes16 __attribute__((vector_size(16)));

template <int N>
inline void Store(std::uint8_t* at, const Bytes16& pattern) {
    __builtin_memcpy(at, &pattern, N);
}

// bytes[0..count) := the pattern's colour, count >= 1, in stores that may overlap each other.
inline void Fill(std::uint8_t* bytes, std::int32_t count, const Bytes16& pattern) {
    if (count <= 16) {
        if (count >= 8) {
            Store<8>(bytes, pattern);
            Store<8>(bytes + count - 8, pattern);
        } else if (count >= 4) {
            Store<4>(bytes, pattern);
            Store<4>(bytes + count - 4, pattern);
        } else if (count >= 2) {
            Store<2>(bytes, pattern);
            Store<2>(bytes + count - 2, pattern);
        } else {
            *bytes = pattern[0];
        }
    } else if (count <= 32) {
        Store<16>(bytes, pattern);
        Store<16>(bytes + count - 16, pattern);
    } else {
        for (std::int32_t done = 0; done < count - 32; done += 32) {
            Store<16>(bytes + done, pattern);
            Store<16>(bytes + done + 16, pattern);
        }
        Store<16>(bytes + count - 32, pattern);
        Store<16>(bytes + count - 16, pattern);
    }
}

inline Bytes16 Pattern(std::uint8_t colour) {
    Bytes16 pattern;
    for (int i = 0; i < 16; ++i) pattern[i] = colour;
    return pattern;
}

}  // namespace

void FillPage(std::uint8_t colour, FrameBuffer page) { std::memset(page.pixels, colour, kPageBytes); }

void CopyPage(FrameBuffer source, FrameBuffer destination) { std::memcpy(destination.pixels, source.pixels, kPageBytes); }

void DrawSpan(std::int16_t x1, std::int16_t x2, std::int16_t y, std::uint8_t colour, FrameBuffer page) {
    const std::int32_t count = x2 - x1 + 1;
    if (count > 0) Fill(page.pixels + y * kPageWidth + x1, count, Pattern(colour));
}

void DrawSpans(const SpanRun& run, FrameBuffer page) {
    const Bytes16 pattern = Pattern(run.colour);
    std::uint8_t* row = page.pixels + run.first * kPageWidth;
    if (run.inside) {
        // Positions are 0 or more: the shift truncates as the division would, and nothing clamps.
        std::uint32_t left = static_cast<std::uint32_t>(run.left);
        std::uint32_t right = static_cast<std::uint32_t>(run.right);
        const std::uint32_t leftStep = static_cast<std::uint32_t>(run.leftStep);
        const std::uint32_t rightStep = static_cast<std::uint32_t>(run.rightStep);
        for (std::int32_t rows = run.end - run.first; rows > 0; --rows, row += kPageWidth) {
            const std::int32_t x1 = static_cast<std::int32_t>(left >> kSpanFractionBits);
            const std::int32_t count = static_cast<std::int32_t>(right >> kSpanFractionBits) - x1 + 1;
            if (count > 0) Fill(row + x1, count, pattern);
            left += leftStep;
            right += rightStep;
        }
        return;
    }
    ForEachSpan(run, [&](std::int32_t x1, std::int32_t x2, std::int32_t y) {
        const std::int32_t count = x2 - x1 + 1;
        if (count > 0) Fill(page.pixels + y * kPageWidth + x1, count, pattern);
    });
}

void StorePixels(const Pixel* pixels, int count, FrameBuffer page) {
    for (int i = 0; i < count; ++i) page.pixels[pixels[i].offset] = pixels[i].colour;
}

}  // namespace tunnel
