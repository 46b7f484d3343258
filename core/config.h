// TunnelConfig: everything in which the five programs differ.
#pragma once

#include <cstdint>

namespace tunnel {

// The palette: kBands bands of kBandEntries entries each (band b is entries b * 64 .. b * 64 + 63).
// A wall's or a spark's colour is a band's first entry plus its shade within the band.
inline constexpr int kBands = 4;
inline constexpr int kBandEntries = 64;

// The three ramps a palette band's red, green and blue are built from, over its steps i = 0..63.
enum class Ramp : std::uint8_t {
    FullRamp,          // i
    ThreeQuarterRamp,  // i/4 + i/2, rounded down separately
    QuarterRamp,       // i/4
};

struct BandRamps {
    Ramp red, green, blue;
};

namespace detail {
void NotARampLetter();  // never defined: a letter other than F, T or Q fails to compile
consteval Ramp RampOfLetter(char letter) {
    if (letter == 'F') return Ramp::FullRamp;
    if (letter == 'T') return Ramp::ThreeQuarterRamp;
    if (letter != 'Q') NotARampLetter();
    return Ramp::QuarterRamp;
}
}  // namespace detail

// A band's ramps as the configurations write them, red, green and blue: "QFT" is QuarterRamp red,
// FullRamp green and ThreeQuarterRamp blue.
consteval BandRamps Ramps(const char (&letters)[4]) {
    return {detail::RampOfLetter(letters[0]), detail::RampOfLetter(letters[1]), detail::RampOfLetter(letters[2])};
}

enum class ShellStyle : std::uint8_t {
    StrutShells,    // closed outer shell; inner shell whole on every other segment, else two struts
    CheckerShells,  // one triangle of each quad, alternating like a checkerboard
    SideBands,      // one shell, even and odd sides in different bands
};

enum class ShadeRule : std::uint8_t {
    DepthFog,    // by distance from the viewer
    LightShade,  // by distance from the travelling light
};

// Fields a program does not use stay zero.
struct TunnelConfig {
    const char* name{};

    // Palette: the ramps of each band.
    BandRamps bandRamps[kBands]{};

    // Rings and path.
    std::int32_t ringCount{};
    std::int32_t ringSpacing{};
    std::int32_t farDepth{};
    double pathAmplitude{};
    double xStep{};
    double yStep{};
    double twistStep{};
    bool hasRadiusWave{};  // each ring has its own radius, from the radius wave
    std::int32_t radiusBase{};
    double radiusAmplitude{};
    double radiusStep{};
    std::int32_t glideFrames{};
    std::int16_t depthStep{};
    bool hasSpin{};
    double spinStep{};
    bool countsRings{};  // keeps ringSerial

    // Drawing.
    ShellStyle shellStyle{};
    std::int32_t innerRadius{};  // inner or only shell, unless hasRadiusWave
    std::int32_t outerRadius{};
    bool spinInAngle{};
    ShadeRule shadeRule{};
    bool endsOnNearRingZero{};  // ring 0 drawn in the near case ends the program at once

    // Travelling light and sparks.
    bool hasLight{};
    std::int32_t lightStart{};
    std::int32_t lightStep{};
    std::int32_t lightWrapAbove{};
    std::int32_t lightRestart{};
    std::int32_t glowCentre{};
    std::int32_t sparkPoints{};
    std::int32_t sparkReach{};
    std::uint32_t sparkShades{};
    std::uint32_t sparkBands{};
    std::int32_t sparkBase{};
};

inline constexpr int kMaxRings = 17;
inline constexpr int kMaxSparkPoints = 8;
// Rings are this far apart in depth; a ring at the viewer is drawn turned by the share of this
// that the ring before it has left to go.
inline constexpr int kRingSpacing = 32;

// What the engine assumes of a configuration (the programs check theirs at compile time).
constexpr bool RingTableHolds(const TunnelConfig& c) { return c.ringCount >= 2 && c.ringCount <= kMaxRings; }
constexpr bool SparksFit(const TunnelConfig& c) { return c.sparkPoints >= 0 && c.sparkPoints <= kMaxSparkPoints; }
// New rings appear where the farthest ring of a fresh table is.
constexpr bool FarDepthIsTheLastRing(const TunnelConfig& c) {
    return c.ringSpacing == kRingSpacing && c.farDepth == (c.ringCount - 1) * kRingSpacing;
}
// The camera reaches the next ring's centre in the frame the ring reaches the viewer.
constexpr bool GlideEndsAtTheNextRing(const TunnelConfig& c) { return c.glideFrames * c.depthStep == kRingSpacing; }

}  // namespace tunnel
