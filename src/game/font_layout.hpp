// Made by tools/resgen/resgen.py from tools/resgen/font.txt: change the
// font there and run the script, never this file.
//
// Where each character lies in res/font.bmp: white glyphs on clear pixels
// (the drawing colour tints them), one cell per character from
// CFG_FONT_FIRST to CFG_FONT_LAST, CFG_FONT_COLUMNS cells to a row from the
// top left. Character c is the cell at column (c - CFG_FONT_FIRST) %
// CFG_FONT_COLUMNS and row (c - CFG_FONT_FIRST) / CFG_FONT_COLUMNS. A glyph
// fills the top left CFG_FONT_GLYPH_W x CFG_FONT_GLYPH_H pixels of its cell;
// the baseline is under its row CFG_FONT_ASCENT - 1, and only descenders
// reach below it. Drawn CFG_FONT_CELL_W pixels apart, letters keep a clear
// column between them; lines want CFG_FONT_LINE pixels.
#pragma once

static const char* const CFG_FONT_IMAGE = "res/font.bmp";
static const int CFG_FONT_FIRST = 32;   // ' '
static const int CFG_FONT_LAST = 126;   // '~'
static const int CFG_FONT_COLUMNS = 16;
static const int CFG_FONT_ROWS = 6;
static const int CFG_FONT_CELL_W = 6;
static const int CFG_FONT_CELL_H = 8;
static const int CFG_FONT_GLYPH_W = 5;
static const int CFG_FONT_GLYPH_H = 8;
static const int CFG_FONT_ASCENT = 7;
static const int CFG_FONT_LINE = 9;
