// The base64 codec: where decoding stops, what it leaves behind, and round
// trips through the encoder.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base64.hpp"

namespace {

using Bytes = std::vector<uint8_t>;

const uint8_t UNTOUCHED = 0xA5;

struct Decoded {
    Bytes bytes;  // up to the result; on null, up to the first untouched byte
    bool ok;      // non-null result
};

// Decodes into a buffer pre-filled with a marker byte, so that bytes the
// decoder wrote before giving up are visible too.
Decoded decode(const std::string& text) {
    std::vector<uint8_t> out(text.size() + 8, UNTOUCHED);
    uint8_t* end = b64tobin(out.data(), text.c_str());
    std::size_t n = 0;
    if (end) {
        n = static_cast<std::size_t>(end - out.data());
        EXPECT_EQ(out.at(n), UNTOUCHED) << "written past the result";
    } else {
        while (n < out.size() && out[n] != UNTOUCHED) ++n;
    }
    return Decoded{Bytes(out.begin(), out.begin() + n), end != nullptr};
}

std::string encode(const Bytes& in) {
    std::string out(4 * ((in.size() + 2) / 3) + 1, '\x7f');
    char* end = bintob64(&out[0], in.data(), in.size());
    EXPECT_EQ(end - out.data(), static_cast<long>(out.size()) - 1) << "result must point at the terminator";
    EXPECT_EQ(*end, '\0');
    out.resize(end - out.data());
    return out;
}

struct Case {
    const char* what;
    std::string text;
    Bytes bytes;     // written before the result, whether or not it is null
    bool ok;
    bool canonical;  // also what the encoder makes of `bytes`
};

const Case cases[] = {
    {"empty text", "", {}, true, true},
    {"two pads: one byte", "Zg==", {'f'}, true, true},
    {"one pad: two bytes", "Zm8=", {'f', 'o'}, true, true},
    {"no pad: three bytes", "Zm9v", {'f', 'o', 'o'}, true, true},
    {"two groups", "Zm9vYmFy", {'f', 'o', 'o', 'b', 'a', 'r'}, true, true},
    {"high bits kept to 8", "/+//", {0xFF, 0xEF, 0xFF}, true, true},
    {"leftover bits of a pad ignored", "AR==", {0x01}, true, false},
    {"text after two pads ignored", "Zg==Zm9v", {'f'}, true, false},
    {"text after one pad ignored", "Zm8=Zm9v", {'f', 'o'}, true, false},
    {"six digits", "Zm9vYm", {'f', 'o', 'o', 'b'}, false, false},
    {"seven digits", "Zm9vYmF", {'f', 'o', 'o', 'b'}, false, false},
    {"single digit", "Z", {}, false, false},
    {"line break between groups", "Zm9v\nYmFy", {'f', 'o', 'o'}, true, false},
    {"blank between groups", "Zm9v YmFy", {'f', 'o', 'o'}, true, false},
    {"pad at group start ends", "Zm9v=mFy", {'f', 'o', 'o'}, true, false},
    {"'-' at group start ends", "-m9v", {}, true, false},
    {"'_' at a later group start ends", "Zm9v_mFy", {'f', 'o', 'o'}, true, false},
    {"'-' second", "Z-9v", {}, false, false},
    {"'_' third", "Zm_v", {'f'}, false, false},
    {"'-' fourth", "Zm9-", {'f'}, false, false},
    {"pad second", "Z===", {}, false, false},
    {"pad third, digit fourth", "Zm=v", {'f'}, false, false},
    {"byte above 127 at group start", "\xC3\xA9Zm9v", {}, true, false},
    {"byte above 127 inside", "Z\xC3\xA9v", {}, false, false},
};

} // namespace

TEST(Base64, DecodeStopsAndFaultsAsTabled) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Decoded d = decode(c.text);
        EXPECT_EQ(d.ok, c.ok);
        EXPECT_EQ(d.bytes, c.bytes);
        if (c.canonical) {
            EXPECT_EQ(encode(c.bytes), c.text);
        }
    }
}

// Every byte value, first and second in a group: only the 64 alphabet
// characters are digits ("=" merely ends a group start).
TEST(Base64, OnlyTheAlphabetDecodes) {
    const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (int v = 0; v < 256; ++v) {
        char ch = static_cast<char>(v);
        bool digit = v != 0 && alphabet.find(ch) != std::string::npos;
        SCOPED_TRACE("byte " + std::to_string(v));
        Decoded first = decode(std::string(1, ch) + "AAA");
        EXPECT_TRUE(first.ok);
        EXPECT_EQ(first.bytes.size(), digit ? 3u : 0u);
        Decoded second = decode(std::string("A") + std::string(1, ch) + "AA");
        EXPECT_EQ(second.ok, digit);
        if (digit) {
            uint8_t value = static_cast<uint8_t>(alphabet.find(ch));
            EXPECT_EQ(second.bytes.size(), 3u);
            EXPECT_EQ(second.bytes[0], value >> 4) << "high 2 bits of the second digit";
        }
    }
}

TEST(Base64, RoundTripsEveryLengthUpTo40) {
    for (std::size_t n = 0; n <= 40; ++n) {
        Bytes in(n);
        for (std::size_t i = 0; i < n; ++i) in[i] = static_cast<uint8_t>(i * 97 + n * 31 + 200);
        std::string text = encode(in);
        SCOPED_TRACE("length " + std::to_string(n) + ": " + text);
        ASSERT_EQ(text.size(), 4 * ((n + 2) / 3));
        std::size_t pads = n % 3 == 0 ? 0 : 3 - n % 3;
        EXPECT_EQ(text.find('='), pads ? text.size() - pads : std::string::npos);
        Decoded d = decode(text);
        EXPECT_TRUE(d.ok);
        EXPECT_EQ(d.bytes, in);
    }
}
