#include "Fixed.hpp"

#include <cmath>

namespace {

// A raw value held in double, truncated toward zero into int32_t. The bounds
// are tested first because converting an out-of-range or NaN floating value
// to int is undefined.
int32_t saturate(double v) {
    if (std::isnan(v)) return 0;
    if (v >= 2147483647.0) return INT32_MAX;
    if (v <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(v);
}

int32_t saturate(int64_t v) {
    if (v > INT32_MAX) return INT32_MAX;
    if (v < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(v);
}

Fixed from_raw(int32_t raw) {
    Fixed f;
    f.raw = raw;
    return f;
}

}  // namespace

Fixed::Fixed() : raw(0) {}

Fixed::Fixed(const Fixed& o) : raw(0) { *this = o; }

// Multiplied in 64 bits rather than shifted: a left shift of a negative int
// is undefined before C++20.
Fixed::Fixed(int i) : raw(saturate(static_cast<int64_t>(i) * 256)) {}

// 256 * f is exact in double, so only the rounding changes the value.
Fixed::Fixed(float f) : raw(saturate(std::round(256.0 * static_cast<double>(f)))) {}

Fixed::Fixed(double d) : raw(saturate(std::round(256.0 * d))) {}

// floor(raw / 256) without shifting a negative value: for raw < 0, ~raw is
// -raw - 1 >= 0, and ~(q) = -q - 1 undoes it rounded the other way.
int Fixed::toInt() const { return raw >= 0 ? raw / 256 : ~(~raw / 256); }

float Fixed::toFloat() const { return static_cast<float>(raw) / 256.0f; }

Fixed& Fixed::operator=(const Fixed& o) {
    raw = o.raw;
    return *this;
}

bool Fixed::operator>(const Fixed& o) const { return raw > o.raw; }
bool Fixed::operator<(const Fixed& o) const { return raw < o.raw; }
bool Fixed::operator>=(const Fixed& o) const { return raw >= o.raw; }
bool Fixed::operator<=(const Fixed& o) const { return raw <= o.raw; }
bool Fixed::operator==(const Fixed& o) const { return raw == o.raw; }
bool Fixed::operator!=(const Fixed& o) const { return raw != o.raw; }

Fixed Fixed::operator+(const Fixed& o) const {
    return from_raw(saturate(static_cast<int64_t>(raw) + o.raw));
}

Fixed Fixed::operator-(const Fixed& o) const {
    return from_raw(saturate(static_cast<int64_t>(raw) - o.raw));
}

// The float product widens to double exactly; saturate truncates it.
Fixed Fixed::operator*(const Fixed& o) const {
    float p = static_cast<float>(raw) * o.toFloat();
    return from_raw(saturate(static_cast<double>(p)));
}

Fixed Fixed::operator/(const Fixed& o) const {
    if (o.raw == 0) return from_raw(raw > 0 ? INT32_MAX : raw < 0 ? INT32_MIN : 0);
    float q = static_cast<float>(raw) / o.toFloat();
    return from_raw(saturate(static_cast<double>(q)));
}

Fixed& Fixed::operator+=(const Fixed& o) {
    Fixed t = *this + o;
    return *this = t;
}

Fixed& Fixed::operator-=(const Fixed& o) {
    Fixed t = *this - o;
    return *this = t;
}

Fixed& Fixed::operator*=(const Fixed& o) {
    Fixed t = *this * o;
    return *this = t;
}

Fixed& Fixed::operator/=(const Fixed& o) {
    Fixed t = *this / o;
    return *this = t;
}

Fixed& Fixed::min(Fixed& a, Fixed& b) { return a < b ? a : b; }
const Fixed& Fixed::min(const Fixed& a, const Fixed& b) { return a < b ? a : b; }
Fixed& Fixed::max(Fixed& a, Fixed& b) { return b < a ? a : b; }
const Fixed& Fixed::max(const Fixed& a, const Fixed& b) { return b < a ? a : b; }

Fixed Fixed::trunc() const { return Fixed(toInt()); }

Fixed Fixed::sign() const { return Fixed((*this > Fixed(0)) - (*this < Fixed(0))); }
