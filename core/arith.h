// Signed 32-bit arithmetic with wrap-around, and the two conversions the engine relies on.
//
// Coordinates, depths and fixed-point values are signed 32-bit and wrap around on overflow. C++
// leaves signed overflow undefined, so the operations that can overflow go through unsigned
// arithmetic, whose wrap-around is defined; the conversion back to signed is modular (C++20).
#pragma once

#include <cstdint>

namespace tunnel {

constexpr std::int32_t WrapAdd(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}

constexpr std::int32_t WrapSub(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b));
}

constexpr std::int32_t WrapMul(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) * static_cast<std::uint32_t>(b));
}

constexpr std::int32_t WrapNeg(std::int32_t a) { return WrapSub(0, a); }

// |a| in 32 bits: the absolute value of the most negative value is itself.
constexpr std::int32_t WrapAbs(std::int32_t a) { return a < 0 ? WrapNeg(a) : a; }

// Division truncating toward zero, as the hardware's idiv does. The one quotient that does not fit,
// INT32_MIN / -1, wraps to INT32_MIN instead of trapping. The divisor must not be 0.
constexpr std::int32_t Div(std::int32_t a, std::int32_t b) {
    return b == -1 ? WrapNeg(a) : a / b;
}

// Round to the nearest integer, ties to even, for |v| < 2^31.
//
// This is the one place where the engine knows what it is compiled for: not a platform, but the
// floating-point unit the compiler does its double arithmetic on. Where that is the x87 (real-mode
// DOS), the FPU's own store (fistp) rounds to nearest even under the rounding control the start-up
// code sets (platforms/dos/crt0.cpp); the value it rounds must be the IEEE double that every other
// platform computes, which the x87 gives only with its precision control at 53 bits (at its
// default of 64, sums and products keep extra bits and round differently): the start-up code sets
// that too, and the DOS checks (tests/dos/dos_check.cpp) fail a program whose FPU runs otherwise.
// Everywhere else adding and removing 1.5 * 2^52 leaves exactly the rounded value in an IEEE
// double, because the sum has no fraction bits and the addition rounds to nearest even. Both are a
// few instructions inline, which a call into the platform per coordinate would not be.
inline std::int32_t RoundToInt32(double v) {
#if defined(__i386__) && !defined(__SSE2_MATH__)
    std::int32_t result;
    __asm__("fistpl %0" : "=m"(result) : "t"(v) : "st");
    return result;
#else
    return static_cast<std::int32_t>((v + 6755399441055744.0) - 6755399441055744.0);
#endif
}

}  // namespace tunnel
