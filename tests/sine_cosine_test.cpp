// The machine's sine and cosine on the platforms that take them from the C library
// (platforms/common/sine_cosine.cpp): the bit-for-bit properties the rings rely on.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "machine.h"

namespace tunnel {
namespace {

// The outer shell takes the inner one's sine and cosine of each corner, negating the sine: exact
// only where the machine's sine is odd and its cosine even, bit for bit.
TEST(SineCosine, SineIsOddAndCosineEvenBitForBit) {
    std::uint64_t seed = 88172645463325252u;
    for (int i = 0; i < 200000; ++i) {
        seed ^= seed << 13;
        seed ^= seed >> 7;
        seed ^= seed << 17;
        const double angle = static_cast<double>(seed >> 11) * 0x1p-53 * (i % 2 ? 1e5 : 10.0);
        ASSERT_EQ(Sine(-angle), -Sine(angle)) << angle;
        ASSERT_EQ(Cosine(-angle), Cosine(angle)) << angle;
        ASSERT_EQ(std::signbit(Sine(-angle)), !std::signbit(Sine(angle))) << angle;
    }
}

// The rings take each corner's two values from SineCosine and the path its values from Sine and
// Cosine: they must agree bit for bit, also at 0, -0 and the largest angles.
TEST(SineCosine, GivesSineAndCosineBitForBit) {
    std::uint64_t seed = 88172645463325252u;
    for (int i = 0; i < 200000; ++i) {
        seed ^= seed << 13;
        seed ^= seed >> 7;
        seed ^= seed << 17;
        double angle = static_cast<double>(seed >> 11) * 0x1p-53 * (i % 2 ? 1e7 : 10.0) * (seed & 4 ? -1 : 1);
        if (i < 4) angle = std::array<double, 4>{0.0, -0.0, 1e300, -0x1p-1060}[i];
        double sine, cosine;
        SineCosine(angle, sine, cosine);
        const double expectedSine = Sine(angle);
        const double expectedCosine = Cosine(angle);
        ASSERT_EQ(std::memcmp(&sine, &expectedSine, sizeof sine), 0) << angle;
        ASSERT_EQ(std::memcmp(&cosine, &expectedCosine, sizeof cosine), 0) << angle;
    }
}

}  // namespace
}  // namespace tunnel
