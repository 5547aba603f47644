// Vec2 arithmetic, indexing and logging, and util::sign.
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "Vec2.hpp"
#include "support.hpp"

namespace {

const double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();
// Rounded to a double, so the sine and cosine of its multiples miss their exact values by about
// 1e-16. That is why the angle test compares with a tolerance.
const double kPi = 3.14159265358979323846;

TEST(Vec2, ConstructsAndIndexesYForEveryIndexButZero) {
    Vec2 zero;
    EXPECT_EQ(zero.x, 0.0);
    EXPECT_EQ(zero.y, 0.0);

    const Vec2 c(3.0, -4.0);
    EXPECT_EQ(c[0], 3.0);
    EXPECT_EQ(c[1], -4.0);
    EXPECT_EQ(c[7], -4.0);

    Vec2 v(3.0, -4.0);
    v[0] = 10.0;
    v[7] = 20.0;  // the axis walk may only ever write x or y
    EXPECT_EQ(v.x, 10.0);
    EXPECT_EQ(v.y, 20.0);
}

TEST(Vec2, PlainOperators) {
    const Vec2 a(1.0, 2.0), b(0.5, -4.0);
    // The operands are short binary fractions, so the finite results are exact and can be compared
    // with EXPECT_EQ.
    struct Case { const char* what; Vec2 got; double x, y; } cases[] = {
        {"a + b", a + b, 1.5, -2.0},
        {"a - b", a - b, 0.5, 6.0},
        {"a * 3", a * 3.0, 3.0, 6.0},
        {"a / 4", a / 4.0, 0.25, 0.5},
        {"a / 0", a / 0.0, kInf, kInf}, // no guard: the division as the hardware does it
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.got.x, c.x) << c.what;
        EXPECT_EQ(c.got.y, c.y) << c.what;
    }
}

TEST(Vec2, CompoundFormsMatchPlainAndReturnTheSameObject) {
    Vec2 v(1.0, 2.0);
    // Keeps the returned reference to compare addresses: a form that returned a copy would still
    // give the right numbers but break chained assignments.
    Vec2& r = (v += Vec2(0.5, 0.5));
    EXPECT_EQ(&r, &v);
    EXPECT_EQ(v.x, 1.5);
    EXPECT_EQ(v.y, 2.5);

    EXPECT_EQ(&(v -= Vec2(1.0, 0.5)), &v);
    EXPECT_EQ(v.x, 0.5);
    EXPECT_EQ(v.y, 2.0);
    EXPECT_EQ(&(v *= 4.0), &v);
    EXPECT_EQ(v.x, 2.0);
    EXPECT_EQ(v.y, 8.0);
    EXPECT_EQ(&(v /= 8.0), &v);
    EXPECT_EQ(v.x, 0.25);
    EXPECT_EQ(v.y, 1.0);

    // Adding a vector to itself reads the operand before it is overwritten.
    v += v;
    // From (0.25, 1.0), doubling gives (0.5, 2.0).
    EXPECT_EQ(v.x, 0.5);
    EXPECT_EQ(v.y, 2.0);
}

TEST(Vec2, FromAngleZeroIsUpAndGrowsClockwise) {
    struct Case { double a, x, y; } cases[] = {
        {0.0, 0.0, -1.0},
        {kPi / 2, 1.0, 0.0},
        {kPi, 0.0, 1.0},
        {-kPi / 2, -1.0, 0.0},
    };
    for (const Case& c : cases) {
        // The y axis points down, so up is (0, -1), and a quarter turn clockwise gives (1, 0).
        Vec2 d = Vec2::fromAngle(c.a);
        EXPECT_NEAR(d.x, c.x, 1e-15) << "angle " << c.a;
        EXPECT_NEAR(d.y, c.y, 1e-15) << "angle " << c.a;
    }
}

TEST(Vec2, SwapExchangesComponents) {
    Vec2 v(1.0, 2.0);
    v.swap();
    EXPECT_EQ(v.x, 2.0);
    EXPECT_EQ(v.y, 1.0);
}

TEST(Vec2, PrintLogsXThenY) {
    // The capture must exist before print() is called, or the line would go past it.
    testing_support::LogCapture log;
    Vec2(1.5, -2.0).print();
    ASSERT_EQ(log.lines().size(), 1u) << log.joined();
    // SDL chops one trailing newline off every message before handing it on.
    EXPECT_EQ(log.lines()[0], "1.500000 -2.000000");
}

TEST(UtilSign, ZerosAndNaNGivePositiveZero) {
    // NaN compares unequal to itself, so the table asks for a plain 0 there, which EXPECT_EQ can
    // check.
    struct Case { double v, want; } cases[] = {
        {1e-300, 1.0}, {kInf, 1.0}, {-3.0, -1.0}, {-kInf, -1.0},
        {0.0, 0.0},    {-0.0, 0.0}, {kNaN, 0.0},
    };
    for (const Case& c : cases) {
        double got = util::sign(c.v);
        EXPECT_EQ(got, c.want) << "sign(" << c.v << ")";
        // -0.0 == 0.0 holds, so the comparison above cannot tell them apart; only the sign bit
        // shows that an input of -0.0 gives a positive zero.
        EXPECT_EQ(std::signbit(got), std::signbit(c.want)) << "sign(" << c.v << ")";
    }
}

}  // namespace
