// Page operations for pages that are plain memory.
//
// A frame is some 7000 spans of 16 pixels on average, so a span must cost a few instructions and no
// call: DrawSpans keeps each row's work to two additions, two shifts and, for a span of up to 16
// pixels, one 16-byte store and the bytes after the span put back; for up to 32, two of each; a
// longer span is 16-byte stores.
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

inline Bytes16 Load(const std::uint8_t* at) {
    Bytes16 v;
    __builtin_memcpy(&v, at, 16);
    return v;
}

// Bytes at[0..count) := the pattern's colour, for 0 <= count <= 16 * kStores, by kStores 16-byte
// stores from `at` and the bytes after the span put back as they were: bytes at[count..count +
// 16 * kStores) are read first and written back last. No mask, no branch, and nothing but the
// span changes; but the bytes read and written reach 16 * kStores past the span.
template <int kStores>
inline void StoreAndRestore(std::uint8_t* at, std::size_t count, const Bytes16& pattern) {
    Bytes16 after[kStores];
    for (int i = 0; i < kStores; ++i) after[i] = Load(at + count + 16 * i);
    for (int i = 0; i < kStores; ++i) __builtin_memcpy(at + 16 * i, &pattern, 16);
    for (int i = 0; i < kStores; ++i) __builtin_memcpy(at + count + 16 * i, &after[i], 16);
}

// Bytes at[0..count) := the pattern's colour, for 0 <= count <= 32: from 16 on, two stores within
// the span, one from its first byte and one ending at its last; below, one store and the 16 bytes
// after the span put back.
inline void StoreUpTo32(std::uint8_t* at, std::size_t count, const Bytes16& pattern) {
    if (count >= 16) {
        __builtin_memcpy(at, &pattern, 16);
        __builtin_memcpy(at + count - 16, &pattern, 16);
    } else {
        StoreAndRestore<1>(at, count, pattern);
    }
}

// The colour in all 16 lanes, as one splat: a loop of lane stores compiles, for wasm, to 16 byte
// stores into a vector in memory, each followed by a load of the whole vector.
inline Bytes16 Pattern(std::uint8_t colour) { return Bytes16{} + colour; }

constexpr std::uint32_t kRowStep = static_cast<std::uint32_t>(kPageWidth) << kSpanFractionBits;
// Columns of a span at most this far apart (at most 16 pixels, one store; at most 32, two) on the
// first and the last row of a run are so on every row, the gap between the edges changing linearly:
// x2 - x1 < (right - left) / 4096 + 1.
constexpr std::int32_t kOneColumn = 1 << kSpanFractionBits;
constexpr std::int32_t kOneStoreGap = 15 << kSpanFractionBits;
constexpr std::int32_t kTwoStoreGap = 31 << kSpanFractionBits;

}  // namespace

void FillPage(std::uint8_t colour, FrameBuffer page) { std::memset(page.pixels, colour, kPageBytes); }

void CopyPage(FrameBuffer source, FrameBuffer destination) { std::memcpy(destination.pixels, source.pixels, kPageBytes); }

void DrawSpan(std::int16_t x1, std::int16_t x2, std::int16_t y, std::uint8_t colour, FrameBuffer page) {
    const std::int32_t count = x2 - x1 + 1;
    if (count > 0) Fill(page.pixels + y * kPageWidth + x1, count, Pattern(colour));
}

void DrawSpans(const SpanRun& run, FrameBuffer page) {
    const Bytes16 pattern = Pattern(run.colour);
    std::int32_t rows = run.end - run.first;
    if (rows <= 0) return;
    if (run.inside) {
        // Positions are 0 or more: the shift truncates as the division would, and nothing clamps.
        // Each carries the row's offset (offset * 4096 added, which leaves the fraction alone), so
        // that the left one shifted is the span's first byte in the page and the two shifted
        // differ by the span's length less one.
        //
        // A span of up to 16 pixels is one 16-byte store from its first byte, with the 16 bytes after
        // it read before and put back after, which may reach into the next row; on the page's last
        // row they could leave the page, so that row is drawn apart, by stores within the span.
        const std::uint32_t offset = static_cast<std::uint32_t>(run.first) * kRowStep;
        std::uint32_t left = static_cast<std::uint32_t>(run.left) + offset;
        std::uint32_t right = static_cast<std::uint32_t>(run.right) + offset;
        const std::uint32_t leftStep = static_cast<std::uint32_t>(run.leftStep) + kRowStep;
        const std::uint32_t rightStep = static_cast<std::uint32_t>(run.rightStep) + kRowStep;
        const bool lastRow = run.end == kPageHeight;
        const std::int32_t lastGap = static_cast<std::int32_t>(
            (right + static_cast<std::uint32_t>(rows - 1) * rightStep) - (left + static_cast<std::uint32_t>(rows - 1) * leftStep));
        const std::int32_t firstGap = static_cast<std::int32_t>(right - left);
        const std::int32_t widest = firstGap > lastGap ? firstGap : lastGap;
        const std::int32_t narrowest = firstGap < lastGap ? firstGap : lastGap;
        std::uint8_t* const pixels = page.pixels;
        rows -= lastRow;
        if (narrowest >= -kOneColumn && widest < kTwoStoreGap) {
            // x2 - x1 > (right - left) / 4096 - 1 >= -2 on every row: every span is 0..32 long, and
            // on rows above the last the bytes that StoreAndRestore reaches lie on the page.
            if (widest < kOneStoreGap) {
                for (; rows > 0; --rows) {
                    const std::size_t x1 = left >> kSpanFractionBits;
                    const std::size_t x2 = right >> kSpanFractionBits;
                    StoreAndRestore<1>(pixels + x1, x2 + 1 - x1, pattern);
                    left += leftStep;
                    right += rightStep;
                }
            } else {
                for (; rows > 0; --rows) {
                    const std::size_t x1 = left >> kSpanFractionBits;
                    const std::size_t x2 = right >> kSpanFractionBits;
                    StoreUpTo32(pixels + x1, x2 + 1 - x1, pattern);
                    left += leftStep;
                    right += rightStep;
                }
            }
        } else if (narrowest >= -kOneColumn) {
            // Longer spans, still none crossed by more than one column: one of more than 32 pixels
            // is 32 bytes a step from its first byte and the last 32 ending at its last, within
            // the span, with nothing to put back; a shorter one is two stores and the bytes after
            // it put back.
            for (; rows > 0; --rows) {
                const std::size_t x1 = left >> kSpanFractionBits;
                const std::size_t count = (right >> kSpanFractionBits) + 1 - x1;
                std::uint8_t* const at = pixels + x1;
                if (count > 32) {
                    for (std::size_t done = 0; done < count - 32; done += 32) {
                        __builtin_memcpy(at + done, &pattern, 16);
                        __builtin_memcpy(at + done + 16, &pattern, 16);
                    }
                    __builtin_memcpy(at + count - 32, &pattern, 16);
                    __builtin_memcpy(at + count - 16, &pattern, 16);
                } else {
                    StoreUpTo32(at, count, pattern);
                }
                left += leftStep;
                right += rightStep;
            }
        } else {
            for (; rows > 0; --rows) {
                const std::uint32_t x1 = left >> kSpanFractionBits;
                const std::int32_t count = static_cast<std::int32_t>((right >> kSpanFractionBits) - x1) + 1;
                if (count > 0) Fill(pixels + x1, count, pattern);
                left += leftStep;
                right += rightStep;
            }
        }
        if (lastRow) {
            const std::uint32_t x1 = left >> kSpanFractionBits;
            const std::int32_t count = static_cast<std::int32_t>((right >> kSpanFractionBits) - x1) + 1;
            if (count > 0) Fill(pixels + x1, count, pattern);
        }
        return;
    }
    // The rule of span_rows.h without a branch: a column clamped into 0..319 is the clamped
    // position shifted (a position below 0 truncates to a column of 0 or below, which clamps to 0),
    // and a column lies left of the page for a position of -4096 or less, right of it for 320 * 4096
    // or more. The rasteriser sends only runs whose positions would leave 32 bits here.
    constexpr std::int32_t kLowest = 0;
    constexpr std::int32_t kHighest = (kPageWidth << kSpanFractionBits) - 1;
    constexpr std::int32_t kLeftOff = -(1 << kSpanFractionBits);
    constexpr std::int32_t kRightOff = kPageWidth << kSpanFractionBits;
    std::uint8_t* row = page.pixels + run.first * kPageWidth;
    std::int32_t left = run.left;
    std::int32_t right = run.right;
    for (; rows > 0; --rows, row += kPageWidth) {
        const std::int32_t l = left < kLowest ? kLowest : left > kHighest ? kHighest : left;
        const std::int32_t r = right < kLowest ? kLowest : right > kHighest ? kHighest : right;
        const bool offPage = (left <= kLeftOff && right <= kLeftOff) || (left >= kRightOff && right >= kRightOff);
        const std::int32_t x1 = l >> kSpanFractionBits;
        const std::int32_t count = (r >> kSpanFractionBits) - x1 + 1;
        if (!offPage && count > 0) Fill(row + x1, count, pattern);
        left = WrapAdd(left, run.leftStep);
        right = WrapAdd(right, run.rightStep);
    }
}

void StorePixels(const Pixel* pixels, int count, FrameBuffer page) {
    for (int i = 0; i < count; ++i) page.pixels[pixels[i].offset] = pixels[i].colour;
}

}  // namespace tunnel
