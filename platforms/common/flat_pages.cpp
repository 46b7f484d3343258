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

// Lanes from 16 - i on are set in Lanes(kFrom + i), lanes below 16 - i in Lanes(kBelow + i).
alignas(16) constexpr std::uint8_t kLaneTable[64] = {
    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,
    0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0};

inline Bytes16 Load(const std::uint8_t* at) {
    Bytes16 v;
    __builtin_memcpy(&v, at, 16);
    return v;
}

// Row bytes x1..x1 + count - 1 := the pattern's colour for 0 <= count <= 16, x1 + count <= 320:
// one load, blend and store of the 16 bytes from min(x1, 304), wholly inside the row.
inline void FillShort(std::uint8_t* row, std::int32_t x1, std::int32_t count, const Bytes16& pattern) {
    const std::int32_t window = x1 < kPageWidth - 16 ? x1 : kPageWidth - 16;
    const std::int32_t first = x1 - window;  // 0..15
    const Bytes16 mask = Load(kLaneTable + 16 - first) & ~Load(kLaneTable + 16 - first - count);
    std::uint8_t* at = row + window;
    const Bytes16 old = Load(at);
    const Bytes16 blended = (old & ~mask) | (pattern & mask);
    __builtin_memcpy(at, &blended, 16);
}

// Row bytes x1..x1 + count - 1 := the pattern's colour; nothing for a count of 0 or less.
inline void Span(std::uint8_t* row, std::int32_t x1, std::int32_t count, const Bytes16& pattern) {
    if (count > 16) {
        Fill(row + x1, count, pattern);
    } else if (count > 0) {
        FillShort(row, x1, count, pattern);
    }
}

// The colour in all 16 lanes, as one splat: a loop of lane stores compiles, for wasm, to 16 byte
// stores into a vector in memory, each followed by a load of the whole vector.
inline Bytes16 Pattern(std::uint8_t colour) { return Bytes16{} + colour; }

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
        // The gap between the edges changes linearly, so its widest is on the first or the last
        // row. Below 14 pixels every span is at most 15 long: then each row is one blend, without
        // a branch.
        const std::int32_t rows = run.end - run.first;
        const auto gap = [&](std::uint32_t r) {
            return static_cast<std::int32_t>((right + r * rightStep) - (left + r * leftStep));
        };
        constexpr std::int32_t kNarrow = 14 << kSpanFractionBits;
        if (gap(0) < kNarrow && gap(static_cast<std::uint32_t>(rows - 1)) < kNarrow) {
            for (std::int32_t n = rows; n > 0; --n, row += kPageWidth) {
                const std::int32_t x1 = static_cast<std::int32_t>(left >> kSpanFractionBits);
                const std::int32_t count = static_cast<std::int32_t>(right >> kSpanFractionBits) - x1 + 1;
                FillShort(row, x1, count > 0 ? count : 0, pattern);
                left += leftStep;
                right += rightStep;
            }
            return;
        }
        for (std::int32_t n = rows; n > 0; --n, row += kPageWidth) {
            const std::int32_t x1 = static_cast<std::int32_t>(left >> kSpanFractionBits);
            const std::int32_t count = static_cast<std::int32_t>(right >> kSpanFractionBits) - x1 + 1;
            Span(row, x1, count, pattern);
            left += leftStep;
            right += rightStep;
        }
        return;
    }
    // The rule of span_rows.h without a branch: a column clamped into 0..319 is the clamped
    // position shifted (a position below 0 truncates to a column of 0 or below, which clamps to 0),
    // and a column lies left of the page for a position of -4096 or less, right of it for 320 * 4096
    // or more.
    constexpr std::int32_t kLowest = 0;
    constexpr std::int32_t kHighest = (kPageWidth << kSpanFractionBits) - 1;
    constexpr std::int32_t kLeftOff = -(1 << kSpanFractionBits);
    constexpr std::int32_t kRightOff = kPageWidth << kSpanFractionBits;
    std::int32_t left = run.left;
    std::int32_t right = run.right;
    for (std::int32_t n = run.end - run.first; n > 0; --n, row += kPageWidth) {
        const std::int32_t l = left < kLowest ? kLowest : left > kHighest ? kHighest : left;
        const std::int32_t r = right < kLowest ? kLowest : right > kHighest ? kHighest : right;
        const bool offPage = (left <= kLeftOff && right <= kLeftOff) || (left >= kRightOff && right >= kRightOff);
        const std::int32_t x1 = l >> kSpanFractionBits;
        const std::int32_t count = offPage ? 0 : (r >> kSpanFractionBits) - x1 + 1;
        Span(row, x1, count, pattern);
        left = WrapAdd(left, run.leftStep);
        right = WrapAdd(right, run.rightStep);
    }
}

void StorePixels(const Pixel* pixels, int count, FrameBuffer page) {
    for (int i = 0; i < count; ++i) page.pixels[pixels[i].offset] = pixels[i].colour;
}

}  // namespace tunnel
