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

namespace {

// The edges of a run marked inside, their positions carrying the row's offset (offset * 4096 added,
// which leaves the fraction alone), so that the left one shifted is the span's first byte in the
// page and the two shifted differ by the span's length less one.
struct InsideEdges {
    std::uint32_t left, right, leftStep, rightStep;
};

constexpr std::uint32_t Carrying(std::int32_t position, std::int32_t row) {
    return static_cast<std::uint32_t>(position) + static_cast<std::uint32_t>(row) * kRowStep;
}
constexpr std::uint32_t CarryingStep(std::int32_t step) { return static_cast<std::uint32_t>(step) + kRowStep; }

// Rows of an inside run, each drawn by store(first byte, length), and the edges moved down.
template <typename Store>
[[gnu::always_inline]] inline void InsideRows(InsideEdges& edges, std::int32_t rows, std::uint8_t* pixels, Store store) {
    for (; rows > 0; --rows) {
        const std::size_t x1 = edges.left >> kSpanFractionBits;
        const std::size_t x2 = edges.right >> kSpanFractionBits;
        store(pixels + x1, x2 + 1 - x1);
        edges.left += edges.leftStep;
        edges.right += edges.rightStep;
    }
}

// A run marked inside: its upper part, then its lower part with the one edge switched, each row by
// store; the page's last row is left to the caller. The gap between the edges changes linearly
// within each part, so its widest and narrowest are on a part's first or last row.
struct InsideRun {
    InsideEdges upper;
    std::int32_t upperRows;
    std::int32_t lowerRows;          // 0 when there is no lower part
    bool lowerOnLeft;
    std::uint32_t lowerPosition, lowerStep;  // carrying the row's offset
    std::int32_t widest, narrowest;  // right - left over all rows
};

template <typename Store>
[[gnu::always_inline]] inline InsideEdges DrawInsideParts(const InsideRun& run, std::uint8_t* pixels, Store store) {
    InsideEdges edges = run.upper;
    InsideRows(edges, run.upperRows, pixels, store);
    if (run.lowerRows > 0) {
        (run.lowerOnLeft ? edges.left : edges.right) = run.lowerPosition;
        (run.lowerOnLeft ? edges.leftStep : edges.rightStep) = run.lowerStep;
        InsideRows(edges, run.lowerRows, pixels, store);
    }
    return edges;
}

std::int32_t GapAfter(const InsideEdges& edges, std::int32_t rows) {
    return static_cast<std::int32_t>((edges.right + static_cast<std::uint32_t>(rows) * edges.rightStep) -
                                     (edges.left + static_cast<std::uint32_t>(rows) * edges.leftStep));
}

// A span of any length but within the page, or none where the edges cross.
void FillWithin(std::uint8_t* pixels, const InsideEdges& edges, const Bytes16& pattern) {
    const std::uint32_t x1 = edges.left >> kSpanFractionBits;
    const std::int32_t count = static_cast<std::int32_t>((edges.right >> kSpanFractionBits) - x1) + 1;
    if (count > 0) Fill(pixels + x1, count, pattern);
}

void DrawInside(const SpanRun& run, const Bytes16& pattern, std::uint8_t* pixels) {
    InsideRun parts;
    parts.upper = {Carrying(run.left, run.first), Carrying(run.right, run.first), CarryingStep(run.leftStep),
                   CarryingStep(run.rightStep)};
    parts.upperRows = run.end - run.first;
    parts.lowerRows = run.lowerEnd > run.end ? run.lowerEnd - run.end : 0;
    parts.lowerOnLeft = run.lowerOnLeft;
    parts.lowerPosition = Carrying(run.lowerPosition, run.end);
    parts.lowerStep = CarryingStep(run.lowerStep);
    // The gaps on the first and last row of each part.
    const std::int32_t firstGap = static_cast<std::int32_t>(parts.upper.right - parts.upper.left);
    std::int32_t widest = firstGap, narrowest = firstGap;
    auto take = [&](std::int32_t gap) {
        widest = gap > widest ? gap : widest;
        narrowest = gap < narrowest ? gap : narrowest;
    };
    if (parts.upperRows > 1) take(GapAfter(parts.upper, parts.upperRows - 1));
    if (parts.lowerRows > 0) {
        InsideEdges lower = parts.upper;
        lower.left += static_cast<std::uint32_t>(parts.upperRows) * lower.leftStep;
        lower.right += static_cast<std::uint32_t>(parts.upperRows) * lower.rightStep;
        (parts.lowerOnLeft ? lower.left : lower.right) = parts.lowerPosition;
        (parts.lowerOnLeft ? lower.leftStep : lower.rightStep) = parts.lowerStep;
        take(static_cast<std::int32_t>(lower.right - lower.left));
        take(GapAfter(lower, parts.lowerRows - 1));
    }
    // A span of up to 16 pixels is one 16-byte store from its first byte, with the 16 bytes after it
    // read before and put back after, which may reach into the next row; on the page's last row they
    // could leave the page, so that row is drawn apart, by stores within the span.
    const bool lastRow = (parts.lowerRows > 0 ? run.lowerEnd : run.end) == kPageHeight;
    (parts.lowerRows > 0 ? parts.lowerRows : parts.upperRows) -= lastRow;
    InsideEdges after;
    if (narrowest >= -kOneColumn && widest < kTwoStoreGap) {
        // x2 - x1 > (right - left) / 4096 - 1 >= -2 on every row: every span is 0..32 long, and
        // on rows above the last the bytes that StoreAndRestore reaches lie on the page.
        if (widest < kOneStoreGap) {
            after = DrawInsideParts(parts, pixels, [&](std::uint8_t* at, std::size_t count) {
                StoreAndRestore<1>(at, count, pattern);
            });
        } else {
            after = DrawInsideParts(parts, pixels, [&](std::uint8_t* at, std::size_t count) {
                StoreUpTo32(at, count, pattern);
            });
        }
    } else if (narrowest >= -kOneColumn) {
        // Longer spans, still none crossed by more than one column: one of more than 32 pixels
        // is 32 bytes a step from its first byte and the last 32 ending at its last, within
        // the span, with nothing to put back; a shorter one is two stores and the bytes after
        // it put back.
        after = DrawInsideParts(parts, pixels, [&](std::uint8_t* at, std::size_t count) {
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
        });
    } else {
        after = DrawInsideParts(parts, pixels, [&](std::uint8_t* at, std::size_t count) {
            const auto length = static_cast<std::int32_t>(count);
            if (length > 0) Fill(at, length, pattern);
        });
    }
    if (lastRow) {
        // The one row left: the last of the lower part, or of the upper part where the lower one
        // has none (or, with a lower part of one row, its only one, whose edge was not switched
        // yet).
        if (run.lowerEnd > run.end && parts.lowerRows == 0) {
            (parts.lowerOnLeft ? after.left : after.right) = parts.lowerPosition;
        }
        FillWithin(pixels, after, pattern);
    }
}

// The rule of span_rows.h without a branch, for rows first..first+rows-1 from the positions given,
// which it moves down: a column clamped into 0..319 is the clamped position shifted (a position
// below 0 truncates to a column of 0 or below, which clamps to 0), and a column lies left of the
// page for a position of -4096 or less, right of it for 320 * 4096 or more.
void DrawClamped(std::int32_t& left, std::int32_t& right, std::int32_t leftStep, std::int32_t rightStep,
                 std::int32_t first, std::int32_t rows, const Bytes16& pattern, std::uint8_t* pixels) {
    constexpr std::int32_t kLowest = 0;
    constexpr std::int32_t kHighest = (kPageWidth << kSpanFractionBits) - 1;
    constexpr std::int32_t kLeftOff = -(1 << kSpanFractionBits);
    constexpr std::int32_t kRightOff = kPageWidth << kSpanFractionBits;
    std::uint8_t* row = pixels + first * kPageWidth;
    for (; rows > 0; --rows, row += kPageWidth) {
        const std::int32_t l = left < kLowest ? kLowest : left > kHighest ? kHighest : left;
        const std::int32_t r = right < kLowest ? kLowest : right > kHighest ? kHighest : right;
        const bool offPage = (left <= kLeftOff && right <= kLeftOff) || (left >= kRightOff && right >= kRightOff);
        const std::int32_t x1 = l >> kSpanFractionBits;
        const std::int32_t count = (r >> kSpanFractionBits) - x1 + 1;
        if (!offPage && count > 0) Fill(row + x1, count, pattern);
        left = WrapAdd(left, leftStep);
        right = WrapAdd(right, rightStep);
    }
}

}  // namespace

void DrawSpans(const SpanRun& run, FrameBuffer page) {
    const Bytes16 pattern = Pattern(run.colour);
    if (run.end <= run.first && run.lowerEnd <= run.end) return;
    if (run.inside) {
        DrawInside(run, pattern, page.pixels);
        return;
    }
    // The rasteriser sends only runs whose positions would leave 32 bits here.
    std::int32_t left = run.left, right = run.right;
    DrawClamped(left, right, run.leftStep, run.rightStep, run.first, run.end - run.first, pattern, page.pixels);
    if (run.lowerEnd <= run.end) return;
    (run.lowerOnLeft ? left : right) = run.lowerPosition;
    DrawClamped(left, right, run.lowerOnLeft ? run.lowerStep : run.leftStep, run.lowerOnLeft ? run.rightStep : run.lowerStep,
                run.end, run.lowerEnd - run.end, pattern, page.pixels);
}

void StorePixels(const Pixel* pixels, int count, FrameBuffer page) {
    for (int i = 0; i < count; ++i) page.pixels[pixels[i].offset] = pixels[i].colour;
}

}  // namespace tunnel
