#include "Vec2.hpp"

#include <SDL_log.h>

#include <cmath>

Vec2::Vec2() : x(0.0), y(0.0) {}

Vec2::Vec2(double x, double y) : x(x), y(y) {}

Vec2::Vec2(const Vec2& o) : x(o.x), y(o.y) {}

Vec2 Vec2::fromAngle(double a) { return Vec2(std::sin(a), -std::cos(a)); }

Vec2& Vec2::operator=(const Vec2& o) {
    x = o.x;
    y = o.y;
    return *this;
}

Vec2 Vec2::operator+(const Vec2& o) const { return Vec2(x + o.x, y + o.y); }

Vec2 Vec2::operator-(const Vec2& o) const { return Vec2(x - o.x, y - o.y); }

Vec2 Vec2::operator*(double s) const { return Vec2(x * s, y * s); }

Vec2 Vec2::operator/(double s) const { return Vec2(x / s, y / s); }

// The compound forms go through a temporary so that v += v and friends give
// exactly what the plain operator gives.
Vec2& Vec2::operator+=(const Vec2& o) {
    Vec2 t = *this + o;
    return *this = t;
}

Vec2& Vec2::operator-=(const Vec2& o) {
    Vec2 t = *this - o;
    return *this = t;
}

Vec2& Vec2::operator*=(double s) {
    Vec2 t = *this * s;
    return *this = t;
}

Vec2& Vec2::operator/=(double s) {
    Vec2 t = *this / s;
    return *this = t;
}

double& Vec2::operator[](unsigned i) { return i == 0 ? x : y; }

double Vec2::operator[](unsigned i) const { return i == 0 ? x : y; }

void Vec2::swap() {
    double t = x;
    x = y;
    y = t;
}

void Vec2::print() const { SDL_Log("%f %f\n", x, y); }
