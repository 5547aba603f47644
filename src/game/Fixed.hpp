// Signed fixed point with 8 fraction bits: the number is raw / 256, so the
// step is 1/256 and the range -8388608 .. 8388607 + 255/256.
//
// Every result that would not fit in raw saturates to INT32_MAX or INT32_MIN
// (sums, differences, products, quotients, out-of-range constructions), so no
// operation is undefined. Products and quotients go through float and are
// exact only while the values fit float's 24-bit mantissa.
#pragma once

#include <cstdint>

class Fixed {
public:
    int32_t raw; // the number times 256

    Fixed();                  // 0
    Fixed(const Fixed& o);
    Fixed(int i);             // saturates outside -8388608..8388607
    Fixed(float f);           // 256 * f to the nearest raw, halves away from
    Fixed(double d);          // zero; saturates when too large, NaN gives 0

    int toInt() const;        // whole part toward minus infinity: -1.5 gives -2
    float toFloat() const;

    Fixed& operator=(const Fixed& o);

    bool operator>(const Fixed& o) const;
    bool operator<(const Fixed& o) const;
    bool operator>=(const Fixed& o) const;
    bool operator<=(const Fixed& o) const;
    bool operator==(const Fixed& o) const;
    bool operator!=(const Fixed& o) const;

    Fixed operator+(const Fixed& o) const;
    Fixed operator-(const Fixed& o) const;
    Fixed operator*(const Fixed& o) const;  // truncated toward zero
    Fixed operator/(const Fixed& o) const;  // truncated toward zero; x / 0
                                            // saturates by the sign of x, 0 / 0 is 0
    Fixed& operator+=(const Fixed& o);
    Fixed& operator-=(const Fixed& o);
    Fixed& operator*=(const Fixed& o);
    Fixed& operator/=(const Fixed& o);

    // A reference to one of the arguments; the second one on equal values.
    static Fixed& min(Fixed& a, Fixed& b);
    static const Fixed& min(const Fixed& a, const Fixed& b);
    static Fixed& max(Fixed& a, Fixed& b);
    static const Fixed& max(const Fixed& a, const Fixed& b);

    Fixed trunc() const;  // Fixed(toInt()): -1.5 gives -2.0, not -1.0
    Fixed sign() const;   // 1.0, -1.0 or 0.0
};
