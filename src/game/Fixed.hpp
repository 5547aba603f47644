// Signed fixed point with 8 fraction bits: the number is raw / 256, so the
// step is 1/256 and the range -8388608 .. 8388607 + 255/256.
//
// Every result that would not fit in raw saturates to INT32_MAX or INT32_MIN
// (sums, differences, products, quotients, out-of-range constructions), so no
// operation is undefined. Products and quotients go through float and are
// exact only while the values fit float's 24-bit mantissa.
#pragma once

#include <cstdint>
#include <type_traits>

class Fixed {
public:
    int32_t raw = 0; // the number times 256

    Fixed() = default;
    Fixed(const Fixed&) = default;
    Fixed& operator=(const Fixed&) = default;
    Fixed(int i);             // saturates outside -8388608..8388607
    Fixed(float f);           // 256 * f to the nearest raw, halves away from
    Fixed(double d);          // zero; saturates when too large, NaN gives 0

    // floor(raw / 256) without shifting a negative value: for raw < 0, ~raw
    // is -raw - 1 >= 0, and ~q = -q - 1 undoes it rounded the other way.
    int toInt() const { return raw >= 0 ? raw / 256 : ~(~raw / 256); } // -1.5 gives -2
    float toFloat() const { return static_cast<float>(raw) / 256.0f; }

    bool operator>(const Fixed& o) const { return raw > o.raw; }
    bool operator<(const Fixed& o) const { return raw < o.raw; }
    bool operator>=(const Fixed& o) const { return raw >= o.raw; }
    bool operator<=(const Fixed& o) const { return raw <= o.raw; }
    bool operator==(const Fixed& o) const { return raw == o.raw; }
    bool operator!=(const Fixed& o) const { return raw != o.raw; }

    // The saturating arithmetic lives in the compound forms; each reads all
    // of its operand before writing raw, so a *= a is safe.
    Fixed& operator+=(const Fixed& o);
    Fixed& operator-=(const Fixed& o);
    Fixed& operator*=(const Fixed& o);  // truncated toward zero
    Fixed& operator/=(const Fixed& o);  // truncated toward zero; x / 0
                                        // saturates by the sign of x, 0 / 0 is 0

    Fixed operator+(const Fixed& o) const { Fixed r = *this; return r += o; }
    Fixed operator-(const Fixed& o) const { Fixed r = *this; return r -= o; }
    Fixed operator*(const Fixed& o) const { Fixed r = *this; return r *= o; }
    Fixed operator/(const Fixed& o) const { Fixed r = *this; return r /= o; }

    // A reference to one of the arguments; the second one on equal values.
    static Fixed& min(Fixed& a, Fixed& b) { return a < b ? a : b; }
    static const Fixed& min(const Fixed& a, const Fixed& b) { return a < b ? a : b; }
    static Fixed& max(Fixed& a, Fixed& b) { return b < a ? a : b; }
    static const Fixed& max(const Fixed& a, const Fixed& b) { return b < a ? a : b; }

    Fixed trunc() const { return Fixed(toInt()); }  // -1.5 gives -2.0, not -1.0
    Fixed sign() const { return Fixed((*this > Fixed(0)) - (*this < Fixed(0))); } // 1.0, -1.0 or 0.0
};

static_assert(std::is_trivially_copyable<Fixed>::value, "Fixed copies as one int32_t");
