// The 320x200 mode as today's displays and picture files see it: its palette, the widening of the
// DAC's 6-bit intensities, and its refresh rate. Every layer that shows, writes or paces frames
// takes these from here.
#pragma once

#include <cstdint>

namespace tunnel {

// The palette as the DAC holds it: red, green, blue of entries 0..255, 6 bits each.
inline constexpr int kPaletteEntries = 256;
inline constexpr int kPaletteBytes = 3 * kPaletteEntries;

// The DAC's 6-bit intensities (0..63) as the 8-bit ones of today's displays and picture files: the
// top bits repeated below, so that 0 stays 0 and 63 becomes 255.
constexpr std::uint8_t WidenDacComponent(std::uint8_t c) { return static_cast<std::uint8_t>((c << 2) | (c >> 4)); }

// The shape of the picture the page stands for.
enum class PixelAspect {
    Monitor,  // 4:3, as the monitor showed the mode: each pixel 1.2 times as tall as wide
    Square,   // 16:10, square pixels
};

// The shape of the whole picture, width to height.
struct Proportion {
    int across;
    int down;
};

constexpr Proportion ProportionOf(PixelAspect aspect) { return aspect == PixelAspect::Monitor ? Proportion{4, 3} : Proportion{16, 10}; }

// Sharp pixels: the page column or row that picture column or row i (of `size`) shows, of a page
// of `pageSize`, the page pixel under the middle of the picture pixel.
constexpr int SourceIndex(int i, int size, int pageSize) {
    return static_cast<int>((2LL * i + 1) * pageSize / (2LL * size));
}

// Frames a second, as a fraction.
struct FrameRate {
    int numerator;
    int denominator;
    friend constexpr bool operator==(const FrameRate&, const FrameRate&) = default;
};

// The refresh of the mode: the 25.175 MHz dot clock over 800 x 449 dots, 125875/1796 = 70.086
// refreshes a second.
inline constexpr FrameRate kRefreshRate{125875, 1796};

// A duration as a fraction of a unit, in lowest terms.
struct Fraction {
    long long numerator;
    long long denominator;
};

constexpr long long GreatestCommonDivisor(long long a, long long b) { return b == 0 ? a : GreatestCommonDivisor(b, a % b); }

// One refresh in units of which there are `perSecond` to the second: RefreshIn(1'000'000'000) is
// 14 368 000 000 / 1007 ns, RefreshIn(100) 7184 / 5035 hundredths.
constexpr Fraction RefreshIn(long long perSecond) {
    const long long numerator = static_cast<long long>(kRefreshRate.denominator) * perSecond;
    const long long common = GreatestCommonDivisor(numerator, kRefreshRate.numerator);
    return {numerator / common, kRefreshRate.numerator / common};
}

inline constexpr Fraction kRefreshNanoseconds = RefreshIn(1'000'000'000);
static_assert(kRefreshNanoseconds.numerator == 14'368'000'000 && kRefreshNanoseconds.denominator == 1007);

}  // namespace tunnel
