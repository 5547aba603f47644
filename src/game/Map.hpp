// The level: one grid of cells loaded from a map file, queried by tile or
// by world pixel, drawn with an animated diagonal wave.
//
// Cell values: 0 empty; 1 solid (tiles 0..9); 2..29 decoration (tiles
// value-1 .. value+8); 30 not drawn; 31 player spawn (not drawn); others are
// passable and not drawn. Outside the grid every query gives `outside`.
#pragma once

#include <cstdint>

#include "NewDelete.hpp"

class Camera;
class Game;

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
    ~Map();
    Map(const Map&) = delete;
    Map& operator=(const Map& other); // deep copy; on allocation failure nothing changes

    void update(); // reloads from "res/map.tmj"; a bad file leaves this map as it was

    int& get(int x, int y);             // the cell, or outside
    const int& get(int x, int y) const;
    int& get_px(int px, int py);        // get(px / 16, py / 16), truncating
    const int& get_px(int px, int py) const;

    void draw(const Camera& camera) const;
    void create_entities(Game& game) const; // clears the table, a player per cell 31
};
