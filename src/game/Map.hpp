// The level: one grid of cells read from a map file (LevelFile), queried by
// tile or by world pixel, drawn with an animated diagonal wave.
//
// Cell values: 0 empty; CELL_SOLID brick, the one solid value; values up to
// CELL_LAST_DRAWN drawn as tiles value-1 .. value+8 as the wave steps
// through them; CELL_SPAWN where a player starts. Values above
// CELL_LAST_DRAWN (the spawn included) are passable and not drawn. Negative
// values are passable and drawn like the others, so most of them ask for a
// negative tile, which the tile drawing refuses; so do the first few values
// while the wave's phase is negative (far down or right on a big map, for
// minutes). Each cell's refusal is logged once, the first time.
// Outside the grid every query gives `outside`.
#pragma once

#include <cstddef>
#include <cstdint>

#include "NewDelete.hpp"

class Camera;
class Game;
class LevelFile;

static const int32_t CELL_EMPTY = 0;
static const int32_t CELL_SOLID = 1;       // brick: map collision tests for it alone
static const int32_t CELL_LAST_DRAWN = 29; // 1 .. 29 are drawn
static const int32_t CELL_SPAWN = 31;      // a player per such cell at the start; the cell stays
static const int CELL_WAVE_TILES = 10;     // a drawn cell cycles through this many tiles

class Map : public NewDelete {
public:
    int32_t* data = nullptr; // width * height cells, row by row; calloc'd, or null
    int32_t outside = 0;     // stands for every cell outside the grid
    uint32_t width = 0;      // columns
    uint32_t height = 0;     // rows
    bool error = false;      // the load failed (logged once); never cleared

    // Sets error on any failure, logged once; a grid outside 1 .. 16 Mi cells
    // is refused. Text beyond the grid is ignored; missing cells stay 0.
    explicit Map(const char* path);
    explicit Map(LevelFile& file); // a file already read: logs its messages, takes its cells
    ~Map();
    Map(const Map&) = delete;
    Map& operator=(const Map& other); // deep copy; on allocation failure nothing changes

    void update(); // reloads from "res/map.tmj"; a bad file leaves this map as it was

    int& get(int x, int y);             // the cell, or outside
    const int& get(int x, int y) const;
    int& get_px(int px, int py);        // get(px / 16, py / 16), truncating
    const int& get_px(int px, int py) const;

    void draw(const Camera& camera) const;
    void create_entities(Game& game) const; // clears the table, a player per CELL_SPAWN

private:
    void take(LevelFile& file);
    bool refusal_said(std::size_t cell) const; // marks it; true when it was marked before
    void forget_refusals() const;

    // A bit per cell whose negative tile has been refused once, made at the
    // first refusal for the grid it was made for; without it (no memory)
    // every refusal is asked for again.
    mutable uint8_t* refused = nullptr;
    mutable const int32_t* refused_grid = nullptr;
    mutable std::size_t refused_cells = 0;
};
