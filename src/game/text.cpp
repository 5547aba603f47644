#include "text.hpp"

#include <cstdio>
#include <cstring>

#include "config.hpp"
#include "font_layout.hpp"
#include "plim.h"

namespace {

// The next character to draw from s, advancing it: a UTF-8 sequence is one
// character the font does not have.
int next_char(const char** s) {
    const unsigned char c = static_cast<unsigned char>(**s);
    (*s)++;
    if (c < 0x80) return c >= CFG_FONT_FIRST && c <= CFG_FONT_LAST ? c : '?';
    while ((static_cast<unsigned char>(**s) & 0xC0) == 0x80) (*s)++;
    return '?';
}

int count_chars(const char* s) {
    int n = 0;
    while (*s) next_char(&s), n++;
    return n;
}

}  // namespace

int text_width(const char* s, int scale) {
    const int n = count_chars(s);
    // The last cell's spacing column is not part of the text.
    return n ? (n * CFG_FONT_CELL_W - (CFG_FONT_CELL_W - CFG_FONT_GLYPH_W)) * scale : 0;
}

void text_draw(const char* s, int x, int y, int scale) {
    // Without its font the game plays on without words, said once by the
    // loader rather than at every line of every frame.
    static bool missing = false;
    if (missing) return;
    const int font = PLIM_ImageLoad(CFG_FONT_IMAGE);
    if (font < 0) {
        missing = true;
        return;
    }
    PLIM_ImageExOptions o = {};
    o.src_w = CFG_FONT_CELL_W;
    o.src_h = CFG_FONT_CELL_H;
    o.scale_x = o.scale_y = scale;
    while (*s) {
        const int c = next_char(&s) - CFG_FONT_FIRST;
        if (c != 0) {  // a space draws nothing
            o.src_x = c % CFG_FONT_COLUMNS * CFG_FONT_CELL_W;
            o.src_y = c / CFG_FONT_COLUMNS * CFG_FONT_CELL_H;
            PLIM_DrawImageEx(font, x, y, o);
        }
        x += CFG_FONT_CELL_W * scale;
    }
}

void text_shadowed(const char* s, int x, int y, int scale) {
    PLIM_DrawSetColor(0.0f, 0.0f, 0.0f);
    text_draw(s, x + scale, y + scale, scale);
    PLIM_DrawSetColor(1.0f, 1.0f, 1.0f);
    text_draw(s, x, y, scale);
}

void text_centered(const char* s, int y, int scale) {
    text_shadowed(s, (CFG_DWIDTH - text_width(s, scale)) / 2, y, scale);
}

void text_time(uint64_t frames, char* out, std::size_t size) {
    const uint64_t ms = frames * 16;
    const uint64_t s = ms / 1000;
    const unsigned cc = static_cast<unsigned>(ms / 10 % 100);
    if (s >= 3600)
        std::snprintf(out, size, "%llu:%02u:%02u.%02u", static_cast<unsigned long long>(s / 3600),
                      static_cast<unsigned>(s / 60 % 60), static_cast<unsigned>(s % 60), cc);
    else
        std::snprintf(out, size, "%u:%02u.%02u", static_cast<unsigned>(s / 60), static_cast<unsigned>(s % 60), cc);
}
