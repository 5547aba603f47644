// Fixed-point conversions, arithmetic and its saturating edges.
#include <climits>
#include <cstdint>
#include <limits>
#include <type_traits>
#include <utility>

#include <gtest/gtest.h>

#include "Fixed.hpp"

namespace {

// Checks a signed 32-bit number with 8 fraction bits, so a raw value of 256 stands for 1.
// Conversions, arithmetic, comparisons, min, max and sign are run over tables of raw values, with
// results outside the range pinned to kMax or kMin. Cases that need an exact bit pattern go
// through raw(), which bypasses the converting constructors.
const int32_t kMax = INT32_MAX;
const int32_t kMin = INT32_MIN;

// Sets the stored integer directly: raw(1) is 1/256, while Fixed(1) stores 256.
Fixed raw(int32_t r) {
    Fixed f;
    f.raw = r;
    return f;
}

// The range is lopsided: -8388608 * 256 is exactly kMin and fits, but 8388608 * 256 is one more
// than kMax and saturates. The largest whole number is 8388607, stored as 2147483392.
TEST(Fixed, FromIntSaturatesOutsideTheRange) {
    struct Case { int i; int32_t want; } cases[] = {
        {0, 0},          {3, 768},           {-1, -256},
        {8388607, 2147483392}, {-8388608, kMin},
        {8388608, kMax}, {-8388609, kMin},   {INT_MAX, kMax}, {INT_MIN, kMin},
    };
    for (const Case& c : cases) EXPECT_EQ(Fixed(c.i).raw, c.want) << "Fixed(" << c.i << ")";
}

// The value is scaled by 256 and then rounded, so 0.1 gives 25.6 and stores 26. 1e306 overflows a
// double once scaled and must still end at kMax. NaN stores 0.
TEST(Fixed, FromFloatingRoundsToNearestAndSaturates) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case { double d; int32_t want; } cases[] = {
        {1.5, 384},         {-1.5, -384},       {0.1, 26},  // 25.6
        {1.0 / 512, 1},     {-1.0 / 512, -1},   // half a step, away from zero
        {8388607.99609375, kMax},               {-8388608.0, kMin},
        {1e20, kMax},       {-1e20, kMin},      {1e306, kMax},
        {inf, kMax},        {-inf, kMin},       {nan, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Fixed(c.d).raw, c.want) << "Fixed(" << c.d << ")";
        // The float form of 8388607.99609375 rounds up to 8388608, which is out of range and
        // saturates to the same kMax.
        EXPECT_EQ(Fixed(static_cast<float>(c.d)).raw, c.want) << "Fixed(" << c.d << "f)";
    }
}

// Both toInt and trunc go down, not toward zero: raw -257 is just below -1 and gives -2, or raw
// -512. A float has 24 significant bits, so kMax comes out as 8388608.
TEST(Fixed, ToIntFloorsAndTruncClearsTheFraction) {
    struct Case { int32_t r; int to_int; int32_t trunc_raw; float to_float; } cases[] = {
        {768, 3, 768, 3.0f},
        {384, 1, 256, 1.5f},
        {255, 0, 0, 0.99609375f},
        {-1, -1, -256, -0.00390625f},
        {-256, -1, -256, -1.0f},
        {-257, -2, -512, -1.00390625f},
        {-384, -2, -512, -1.5f},
        {kMax, 8388607, 2147483392, 8388608.0f},  // float rounds up here
        {kMin, -8388608, kMin, -8388608.0f},
    };
    for (const Case& c : cases) {
        Fixed f = raw(c.r);
        EXPECT_EQ(f.toInt(), c.to_int) << "raw " << c.r;
        EXPECT_EQ(f.trunc().raw, c.trunc_raw) << "raw " << c.r;
        EXPECT_EQ(f.toFloat(), c.to_float) << "raw " << c.r;
    }
}

TEST(Fixed, ComparesAsSignedRaw) {
    struct Case { int32_t a, b; bool gt, lt, ge, le, eq, ne; } cases[] = {
        {-1, 0, false, true, false, true, false, true},
        {256, 255, true, false, true, false, false, true},
        {7, 7, false, false, true, true, true, false},
        {kMin, kMax, false, true, false, true, false, true},
    };
    for (const Case& c : cases) {
        Fixed a = raw(c.a), b = raw(c.b);
        EXPECT_EQ(a > b, c.gt) << c.a << " > " << c.b;
        EXPECT_EQ(a < b, c.lt) << c.a << " < " << c.b;
        EXPECT_EQ(a >= b, c.ge) << c.a << " >= " << c.b;
        EXPECT_EQ(a <= b, c.le) << c.a << " <= " << c.b;
        EXPECT_EQ(a == b, c.eq) << c.a << " == " << c.b;
        EXPECT_EQ(a != b, c.ne) << c.a << " != " << c.b;
    }
}

// Products are a * b / 256 and quotients a * 256 / b, with the intermediate wider than 32 bits:
// 768 * 512 / 256 = 1536. For -1 * 128 the exact result is -0.5, which must become 0; an
// arithmetic right shift would give -1. Division by zero saturates by the sign of the dividend,
// and 0 / 0 is 0.
TEST(Fixed, ArithmeticTruncatesTowardZeroAndSaturates) {
    struct Case { int32_t a; char op; int32_t b; int32_t want; } cases[] = {
        {256, '+', 128, 384},       {256, '-', 384, -128},
        {768, '*', 512, 1536},      // 3 * 2 = 6
        {256, '/', 1024, 64},       // 1 / 4 = 0.25
        {768, '/', 512, 384},       // 3 / 2 = 1.5
        {1, '*', 128, 0},           // 1/256 * 0.5 truncated
        {-1, '*', 128, 0},          // toward zero, not down to -1
        {-1, '/', 512, 0},
        {kMax, '+', kMin, -1},      {kMin, '-', kMin, 0},
        {kMax, '+', 1, kMax},       {kMin, '-', 1, kMin},
        {kMin, '+', -1, kMin},      {kMax, '-', -1, kMax},
        {100000 * 256, '*', 100000 * 256, kMax},
        {-100000 * 256, '*', 100000 * 256, kMin},
        {8000000 * 256, '/', 1, kMax},
        {kMin, '/', -1, kMax},
        {256, '/', 0, kMax},        {-256, '/', 0, kMin},      {0, '/', 0, 0},
    };
    for (const Case& c : cases) {
        // compound starts as a copy of a, so both operator forms work from the same operands.
        Fixed a = raw(c.a), b = raw(c.b), plain, compound = a;
        Fixed* self = nullptr;
        switch (c.op) {
        case '+': plain = a + b; self = &(compound += b); break;
        case '-': plain = a - b; self = &(compound -= b); break;
        case '*': plain = a * b; self = &(compound *= b); break;
        case '/': plain = a / b; self = &(compound /= b); break;
        }
        EXPECT_EQ(plain.raw, c.want) << c.a << ' ' << c.op << ' ' << c.b;
        EXPECT_EQ(compound.raw, c.want) << c.a << ' ' << c.op << "= " << c.b;
        EXPECT_EQ(self, &compound) << c.op << "= returns another object";
    }
}

// Addresses are compared because equal values could not show which argument came back.
TEST(Fixed, MinMaxReturnTheSecondArgumentOnTies) {
    static_assert(std::is_same<decltype(Fixed::min(std::declval<Fixed&>(), std::declval<Fixed&>())),
                               Fixed&>::value, "min on lvalues gives a mutable reference");
    static_assert(std::is_same<decltype(Fixed::max(std::declval<const Fixed&>(),
                                                   std::declval<const Fixed&>())),
                               const Fixed&>::value, "max on const gives a const reference");

    Fixed a = raw(5), b = raw(5), lo = raw(1), hi = raw(2);
    EXPECT_EQ(&Fixed::min(a, b), &b);
    EXPECT_EQ(&Fixed::max(a, b), &b);
    EXPECT_EQ(&Fixed::min(lo, hi), &lo);
    EXPECT_EQ(&Fixed::min(hi, lo), &lo);
    EXPECT_EQ(&Fixed::max(lo, hi), &hi);
    EXPECT_EQ(&Fixed::max(hi, lo), &hi);

    // The const overloads are separate functions, so the rule for ties is checked on them too.
    const Fixed& ca = a;
    const Fixed& cb = b;
    EXPECT_EQ(&Fixed::min(ca, cb), &b);
    EXPECT_EQ(&Fixed::max(ca, cb), &b);
}

// The result is one whole unit, raw 256, even for an input as small as raw 1.
TEST(Fixed, SignIsOneMinusOneOrZero) {
    struct Case { int32_t r, want; } cases[] = {
        {-1, -256}, {0, 0}, {1, 256}, {kMin, -256}, {kMax, 256},
    };
    for (const Case& c : cases) EXPECT_EQ(raw(c.r).sign().raw, c.want) << "raw " << c.r;
}

}  // namespace
