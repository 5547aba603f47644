#include "base64.hpp"

namespace {

const uint8_t NOT_DIGIT = 64;
const uint8_t PAD = 65;

constexpr char bintodigit[65] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

struct DigitTable {
    uint8_t code[256];
    constexpr DigitTable() : code() {
        for (int i = 0; i < 256; ++i) code[i] = NOT_DIGIT;
        for (int v = 0; v < 64; ++v) code[static_cast<uint8_t>(bintodigit[v])] = static_cast<uint8_t>(v);
        code[static_cast<uint8_t>('=')] = PAD;
    }
};

// Indexed by the unsigned value of a character; the zero byte, "-" and "_"
// are not digits.
constexpr DigitTable digittobin;

uint8_t code_of(char ch) { return digittobin.code[static_cast<uint8_t>(ch)]; }

char get0(uint8_t a) { return bintodigit[a / 4]; }
char get1(uint8_t a, uint8_t b) { return bintodigit[(a * 16) % 64 + b / 16]; }
char get2(uint8_t b, uint8_t c) { return bintodigit[(b * 4) % 64 + c / 64]; }
char get3(uint8_t c) { return bintodigit[c % 64]; }

} // namespace

uint8_t* b64tobin(uint8_t* dest, const char* src) {
    for (;; src += 4) {
        // Each character is looked at only after the one before it proved
        // not to be the terminator, so the text is never read past its end.
        unsigned a = code_of(src[0]);
        if (a >= NOT_DIGIT) return dest; // anything but a digit here ends the text
        unsigned b = code_of(src[1]);
        if (b >= NOT_DIGIT) return nullptr;
        *dest++ = static_cast<uint8_t>(a * 4 + b / 16);
        unsigned c = code_of(src[2]);
        if (c == NOT_DIGIT) return nullptr;
        unsigned d = code_of(src[3]);
        if (d == NOT_DIGIT) return nullptr;
        if (c == PAD) return d == PAD ? dest : nullptr;
        *dest++ = static_cast<uint8_t>(b * 16 + c / 4);
        if (d == PAD) return dest;
        *dest++ = static_cast<uint8_t>(c * 64 + d);
    }
}

char* bintob64(char* dest, const uint8_t* src, std::size_t size) {
    for (; size > 2; size -= 3, src += 3) {
        *dest++ = get0(src[0]);
        *dest++ = get1(src[0], src[1]);
        *dest++ = get2(src[1], src[2]);
        *dest++ = get3(src[2]);
    }
    if (size == 1) {
        *dest++ = get0(src[0]);
        *dest++ = get1(src[0], 0);
        *dest++ = '=';
        *dest++ = '=';
    } else if (size == 2) {
        *dest++ = get0(src[0]);
        *dest++ = get1(src[0], src[1]);
        *dest++ = get2(src[1], 0);
        *dest++ = '=';
    }
    *dest = 0;
    return dest;
}
