#include "Fixed.hpp"

#include <cmath>

#include "Vec2.hpp"

using util::saturate;

// Multiplied in 64 bits rather than shifted: a left shift of a negative int
// is undefined before C++20.
Fixed::Fixed(int i) : raw(saturate(static_cast<int64_t>(i) * 256)) {}

// 256 * f is exact in double, so only the rounding changes the value.
Fixed::Fixed(float f) : raw(saturate(std::round(256.0 * static_cast<double>(f)))) {}

Fixed::Fixed(double d) : raw(saturate(std::round(256.0 * d))) {}

Fixed& Fixed::operator+=(const Fixed& o) {
    raw = saturate(static_cast<int64_t>(raw) + o.raw);
    return *this;
}

Fixed& Fixed::operator-=(const Fixed& o) {
    raw = saturate(static_cast<int64_t>(raw) - o.raw);
    return *this;
}

// The float product widens to double exactly; saturate truncates it.
Fixed& Fixed::operator*=(const Fixed& o) {
    const float p = static_cast<float>(raw) * o.toFloat();
    raw = saturate(static_cast<double>(p));
    return *this;
}

Fixed& Fixed::operator/=(const Fixed& o) {
    if (o.raw == 0) {
        raw = raw > 0 ? INT32_MAX : raw < 0 ? INT32_MIN : 0;
        return *this;
    }
    const float q = static_cast<float>(raw) / o.toFloat();
    raw = saturate(static_cast<double>(q));
    return *this;
}
