// Two doubles with value semantics: world positions, sizes and velocities
// (pixels, pixels per update). Angles for fromAngle are radians, 0 pointing
// up (-y) and growing clockwise on screen.
#pragma once

class Vec2 {
public:
    double x;
    double y;

    Vec2();                        // (0, 0)
    Vec2(double x, double y);
    Vec2(const Vec2& o);

    static Vec2 fromAngle(double a); // (sin a, -cos a)

    Vec2& operator=(const Vec2& o);
    Vec2 operator+(const Vec2& o) const;
    Vec2 operator-(const Vec2& o) const;
    Vec2 operator*(double s) const;
    Vec2 operator/(double s) const;  // IEEE: / 0.0 gives infinities or NaN
    Vec2& operator+=(const Vec2& o);
    Vec2& operator-=(const Vec2& o);
    Vec2& operator*=(double s);
    Vec2& operator/=(double s);
    double& operator[](unsigned i);       // x for 0, y for every other index
    double operator[](unsigned i) const;  // x for 0, y for every other index

    void swap();          // exchanges x and y
    void print() const;   // SDL_Log "%f %f\n"
};

namespace util {
// 1.0, -1.0, or +0.0 for both zeros and NaN.
static inline double sign(double v) { return static_cast<double>((v > 0) - (v < 0)); }
}
