// The pixel font's text: widths as drawn, and times as the campaign shows
// them (frames of 16 ms as m:ss.cc).
#include <gtest/gtest.h>

#include "text.hpp"

TEST(Text, WidthsLeaveOutTheLastSpacingColumn) {
    struct Case {
        const char* text;
        int scale, width;
    } cases[] = {
        {"", 1, 0},     {"A", 1, 5},  {"AB", 1, 11}, {"AB", 2, 22},
        {"\xC3\xA9", 1, 5},  // one UTF-8 character, shown as one '?'
        {"a\xF0\x9F\x8E\xAE" "b", 1, 17},
    };
    for (const Case& c : cases) EXPECT_EQ(text_width(c.text, c.scale), c.width) << c.text;
}

TEST(Text, TimesInFramesOfSixteenMilliseconds) {
    struct Case {
        uint64_t frames;
        const char* shown;
    } cases[] = {
        {0, "0:00.00"},     {1, "0:00.01"},       {62, "0:00.99"},         {63, "0:01.00"},
        {3750, "1:00.00"},  {37499, "9:59.98"},   {225000, "1:00:00.00"}, {226000, "1:00:16.00"},
    };
    for (const Case& c : cases) {
        char out[32];
        text_time(c.frames, out, sizeof out);
        EXPECT_STREQ(out, c.shown) << c.frames;
    }
}
