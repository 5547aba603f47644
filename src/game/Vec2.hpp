// Two doubles with value semantics: world positions, sizes and velocities
// (pixels, pixels per update). Angles for fromAngle are radians, 0 pointing
// up (-y) and growing clockwise on screen.
#pragma once

#include <cmath>
#include <cstdint>
#include <type_traits>

class Vec2 {
public:
    double x = 0.0;
    double y = 0.0;

    Vec2() = default;
    Vec2(double x, double y) : x(x), y(y) {}
    Vec2(const Vec2&) = default;
    Vec2& operator=(const Vec2&) = default;

    static Vec2 fromAngle(double a); // (sin a, -cos a)

    Vec2 operator+(const Vec2& o) const { return Vec2(x + o.x, y + o.y); }
    Vec2 operator-(const Vec2& o) const { return Vec2(x - o.x, y - o.y); }
    Vec2 operator*(double s) const { return Vec2(x * s, y * s); }
    Vec2 operator/(double s) const { return Vec2(x / s, y / s); } // IEEE: / 0.0 gives inf or NaN

    // Each component reads only its own operand component, so v += v is safe.
    Vec2& operator+=(const Vec2& o) { x += o.x; y += o.y; return *this; }
    Vec2& operator-=(const Vec2& o) { x -= o.x; y -= o.y; return *this; }
    Vec2& operator*=(double s) { x *= s; y *= s; return *this; }
    Vec2& operator/=(double s) { x /= s; y /= s; return *this; }

    double& operator[](unsigned i) { return i == 0 ? x : y; }      // y for every index but 0
    double operator[](unsigned i) const { return i == 0 ? x : y; } // y for every index but 0

    void swap() { const double t = x; x = y; y = t; }
    void print() const;   // SDL_Log "%f %f\n"
};

// Copied and passed around by value everywhere: keep it a plain pair.
static_assert(std::is_trivially_copyable<Vec2>::value, "Vec2 copies as two doubles");

namespace util {
// 1.0, -1.0, or +0.0 for both zeros and NaN.
static inline double sign(double v) { return static_cast<double>((v > 0) - (v < 0)); }

// The game's conversions into int32_t. A plain cast is undefined for NaN and
// for anything out of range, and positions, velocities and cell values can
// be anything: these truncate toward zero, hold at the ends, and give 0 for
// NaN. Arguments are taken as these exact types (an int is ambiguous).
static inline int32_t saturate(double v) {
    if (std::isnan(v)) return 0;
    if (v >= 2147483647.0) return INT32_MAX;
    if (v <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(v);
}

static inline int32_t saturate(int64_t v) {
    if (v > INT32_MAX) return INT32_MAX;
    if (v < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(v);
}
}
