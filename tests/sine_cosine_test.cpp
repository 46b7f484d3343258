// The machine's sine and cosine on the platforms that take them from the C library
// (platforms/common/sine_cosine.cpp): the bit-for-bit properties the rings rely on, and their
// values at the largest angles a run reaches.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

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

// How far apart two doubles are, in units in the last place: 0 for the same value (0 and -0
// included), 1 for neighbours.
std::uint64_t UlpsApart(double a, double b) {
    const auto ordered = [](double d) {
        std::int64_t bits;
        std::memcpy(&bits, &d, sizeof bits);
        return bits < 0 ? std::numeric_limits<std::int64_t>::min() - bits : bits;
    };
    const std::int64_t x = ordered(a), y = ordered(b);
    return x > y ? static_cast<std::uint64_t>(x) - static_cast<std::uint64_t>(y)
                 : static_cast<std::uint64_t>(y) - static_cast<std::uint64_t>(x);
}

// The angles of the longest run tunnelcap records (2^31 - 1 frames, about a year of a display),
// summed as the engine sums them: the path's phases (0.2 and 0.25 a ring, pulsetunnel's radius
// 0.1) and the corners' angles (the twist and the spin, and the last corner 7 x 0.78539816339
// further) reach 7 x 10^7 radians. There a sine that reduces the angle with too few bits of pi is
// far off: the 387's fsin and fcos (a 66-bit pi) by 2 units in the last place after a day and by
// 500 after a year, fmod by a double 2 pi by millions. Each value below is worked out to 120 digits
// and rounded to the nearest double; glibc's sin and cos are within 1 unit of it. At each angle
// SineCosine gives Sine's and Cosine's values bit for bit: the rings take each corner's two values
// from SineCosine and the path its values from Sine and Cosine.
TEST(SineCosine, AreWithinOneUnitAtTheAnglesOfTheLongestRun) {
    struct Known {
        double angle, sine, cosine;
        const char* what;
    };
    const Known known[] = {
        {0x0p+0, 0x0p+0, 0x1p+0, "the first ring's corner"},
        {0x1.27b1999999f15p+15, -0x1.ca3535787280bp-1, 0x1.c8e6961c6e920p-2, "glowtunnel's x phase after a day"},
        {0x1.719ep+15, -0x1.f738f64834594p-1, 0x1.79983af9a4646p-3, "glowtunnel's y phase after a day"},
        {0x1.80631999d1f71p+16, 0x1.b0ac3db152252p-1, -0x1.11bf9cd38c99dp-1, "glowtunnel's corner after a day"},
        {-0x1.62cd333416b94p+16, 0x1.016991ee1a0b7p-1, 0x1.ba9628f1c79f3p-1, "bandtunnel's corner after a day"},
        {0x1.99999df93938fp+22, -0x1.fd8db5919d0c9p-2, 0x1.bc1be6bac6b20p-1, "pulsetunnel's radius phase, last"},
        {0x1.99999df93938fp+23, -0x1.b9fca80de4290p-1, 0x1.0270cb625c938p-1, "glowtunnel's x phase, last"},
        {0x1.000002cp+24, 0x1.eb501d98a2803p-1, -0x1.2022ce9adc36cp-2, "glowtunnel's y phase, last"},
        {0x1.0a3d71f341a44p+25, 0x1.f63f322536d6bp-1, -0x1.8dd60424e00eep-3, "glowtunnel's corner, last"},
        {0x1.0a3d74b2f9217p+25, 0x1.a9786512b9e51p-1, 0x1.1cd0641f934f0p-1, "glowtunnel's last corner, last"},
        {-0x1.eb851e0afe12ep+24, -0x1.0479fc5117bdbp-2, -0x1.ef28973f600cep-1, "bandtunnel's corner, last"},
        {-0x1.851eb8a2b97fdp+25, 0x1.fff50bea91973p-1, -0x1.a79eb4d2a7cc8p-7, "checkertunnel's corner, last"},
        {0x1.0a3d71641a7d2p+26, 0x1.ecc409302f934p-1, 0x1.1609066b77e06p-2, "twintunnel's corner, last"},
        {0x1.99999ace4e4e9p+25, 0x1.c2e5e7fc0e520p-1, -0x1.e51e45bd64708p-2, "bandtunnel's x phase, last"},
        {0x1.000000bp+26, -0x1.7864794ee3db5p-1, 0x1.5b177eeb0d6d0p-1, "bandtunnel's y phase, last"},
        // Of the y phases a run reaches (n / 4, exact), the nearest to an odd multiple of pi / 2:
        // ring 80 143 857 of twintunnel, checkertunnel and bandtunnel, a cosine of 3.7 x 10^-9.
        {0x1.31b97c4p+24, -0x1p+0, -0x1.fb9755b6590dap-29, "the y phase nearest a zero of the cosine"},
    };
    for (const Known& k : known) {
        SCOPED_TRACE(std::string(k.what) + ": " + std::to_string(k.angle));
        EXPECT_LE(UlpsApart(Sine(k.angle), k.sine), 1u) << Sine(k.angle) << " against " << k.sine;
        EXPECT_LE(UlpsApart(Cosine(k.angle), k.cosine), 1u) << Cosine(k.angle) << " against " << k.cosine;
        double sine, cosine;
        SineCosine(k.angle, sine, cosine);
        const double expectedSine = Sine(k.angle), expectedCosine = Cosine(k.angle);
        EXPECT_EQ(std::memcmp(&sine, &expectedSine, sizeof sine), 0) << sine << " against " << expectedSine;
        EXPECT_EQ(std::memcmp(&cosine, &expectedCosine, sizeof cosine), 0) << cosine << " against " << expectedCosine;
    }
}

}  // namespace
}  // namespace tunnel
