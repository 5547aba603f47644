// Lines of text in the game's pixel font (res/font.bmp, laid out as
// font_layout.hpp says), drawn through the framework like every other
// image and tinted by the current colour. Characters outside printable
// ASCII show as '?', one per UTF-8 character.
#pragma once

#include <cstddef>
#include <cstdint>

int text_width(const char* s, int scale = 1);             // display pixels across
void text_draw(const char* s, int x, int y, int scale = 1); // (x, y): the first cell's top left
// White with a black shadow a pixel down and right, readable over any tile.
void text_shadowed(const char* s, int x, int y, int scale = 1);
void text_centered(const char* s, int y, int scale = 1);  // shadowed, centred on the display
// Frames of 16 ms as "m:ss.cc" ("h:mm:ss.cc" from an hour on).
void text_time(uint64_t frames, char* out, std::size_t size);
