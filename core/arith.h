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

// Division by a small positive divisor without a division instruction: the quotient of Div, by one
// multiplication and a shift, for the edge steps' row counts and the rings' depths.
//
// For 1 <= d <= kReciprocalDivisors let l = ceil(log2 d) and m = ceil(2^(31 + l) / d). Then
// 2^(31 + l) <= m * d < 2^(31 + l) + d <= 2^(31 + l) + 2^l, and by Granlund and Montgomery's theorem
// (Division by invariant integers using multiplication, 1994, theorem 4.2) floor(u / d) =
// floor(u * m / 2^(31 + l)) for every 0 <= u < 2^31. m < 2^32 and u * m < 2^63, so the product is
// exact in 64 bits. A negative dividend divides its magnitude and negates the quotient, which
// truncates toward zero; INT32_MIN, whose magnitude is 2^31, goes to Div. Each entry's bounds are
// checked at compile time below, and tests/engine_test.cpp checks quotients against Div.
//
// Where a division costs no more than a multiplication (the DOS build: an emulator that counts
// instructions), Div itself is the shorter way, and DivSmall is Div.
inline constexpr std::int32_t kReciprocalDivisors = 512;

struct Reciprocal {
    std::uint32_t factor;  // m
    std::uint32_t shift;   // 31 + l
};

struct ReciprocalTable {
    Reciprocal entries[kReciprocalDivisors];
};

constexpr ReciprocalTable MakeReciprocals() {
    ReciprocalTable table{};
    for (std::int32_t d = 1; d <= kReciprocalDivisors; ++d) {
        std::uint32_t l = 0;
        while ((std::int64_t{1} << l) < d) ++l;
        const std::uint64_t power = std::uint64_t{1} << (31 + l);
        table.entries[d - 1] = {static_cast<std::uint32_t>((power + static_cast<std::uint64_t>(d) - 1) / static_cast<std::uint64_t>(d)),
                                31 + l};
    }
    return table;
}

inline constexpr ReciprocalTable kReciprocals = MakeReciprocals();

constexpr bool ReciprocalsHold() {
    for (std::int32_t d = 1; d <= kReciprocalDivisors; ++d) {
        const Reciprocal r = kReciprocals.entries[d - 1];
        const std::uint64_t power = std::uint64_t{1} << r.shift;
        const std::uint64_t product = std::uint64_t{r.factor} * static_cast<std::uint64_t>(d);
        // A factor that did not fit in 32 bits would have lost its top and fail the first test.
        if (product < power || product > power + (std::uint64_t{1} << (r.shift - 31))) return false;
    }
    return true;
}
static_assert(ReciprocalsHold(), "every factor satisfies the theorem's bounds");

#if defined(__i386__) && !defined(__SSE2_MATH__)
inline constexpr bool kDivisionIsCheap = true;
#else
inline constexpr bool kDivisionIsCheap = false;
#endif

// Div(a, b) for b > 0 (any b where kDivisionIsCheap or b is beyond the table).
constexpr std::int32_t DivSmall(std::int32_t a, std::int32_t b) {
    if (!kDivisionIsCheap && static_cast<std::uint32_t>(b) - 1u < static_cast<std::uint32_t>(kReciprocalDivisors) &&
        a != INT32_MIN) {
        const Reciprocal r = kReciprocals.entries[b - 1];
        const std::uint32_t sign = static_cast<std::uint32_t>(a >> 31);  // all ones for a < 0
        const std::uint32_t magnitude = (static_cast<std::uint32_t>(a) ^ sign) - sign;
        const auto quotient = static_cast<std::uint32_t>((std::uint64_t{magnitude} * r.factor) >> r.shift);
        return static_cast<std::int32_t>((quotient ^ sign) - sign);
    }
    return Div(a, b);
}

// Round to the nearest integer, ties to even, for |v| < 2^31.
//
// This is the one place where the engine knows what it is compiled for: not a platform, but the
// floating-point unit the compiler does its double arithmetic on. Where that is the x87 (real-mode
// DOS), the FPU's own store (fistp) rounds this way under the rounding mode the start-up code sets.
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
