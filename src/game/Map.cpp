#include "Map.hpp"

#include <SDL.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "Camera.hpp"
#include "Game.hpp"
#include "LevelFile.hpp"
#include "Player.hpp"
#include "Vec2.hpp"
#include "config.hpp"
#include "plim.h"

Map::Map(const char* path) {
    LevelFile file(path);
    take(file);
}

Map::Map(LevelFile& file) { take(file); }

void Map::take(LevelFile& file) {
    for (int i = 0; i < file.report.message_count; ++i) SDL_Log("%s", file.report.messages[i]);
    error = file.error;
    width = file.width;
    height = file.height;
    data = file.take_cells();
}

Map::~Map() {
    std::free(data);
    data = nullptr;
    forget_refusals();
}

Map& Map::operator=(const Map& other) {
    // Onto itself, the old cells would be freed before being read.
    if (this == &other) return *this;
    std::size_t count = static_cast<std::size_t>(other.width) * other.height;
    // At least one cell, so an empty source still yields a block and a null
    // result always means exhaustion.
    int32_t* block = static_cast<int32_t*>(std::calloc(count ? count : 1, sizeof *block));
    if (!block) return *this;
    std::free(data);
    forget_refusals();
    data = block;
    width = other.width;
    height = other.height;
    if (other.data && count) std::memcpy(data, other.data, count * sizeof *data);
    return *this;
}

void Map::update() {
    Map fresh("res/map.tmj");
    if (!fresh.error) *this = fresh;
}

int& Map::get(int x, int y) {
    if (!data || x < 0 || y < 0 || static_cast<uint32_t>(x) >= width || static_cast<uint32_t>(y) >= height)
        return outside;
    return data[static_cast<std::size_t>(x) + static_cast<std::size_t>(width) * static_cast<uint32_t>(y)];
}

const int& Map::get(int x, int y) const { return const_cast<Map*>(this)->get(x, y); }

int& Map::get_px(int px, int py) { return get(px / CFG_TSIZE, py / CFG_TSIZE); }

const int& Map::get_px(int px, int py) const { return get(px / CFG_TSIZE, py / CFG_TSIZE); }

void Map::forget_refusals() const {
    std::free(refused);
    refused = nullptr;
    refused_grid = nullptr;
    refused_cells = 0;
}

bool Map::refusal_said(std::size_t cell) const {
    const std::size_t count = static_cast<std::size_t>(width) * height;
    if (refused_grid != data || refused_cells != count) {
        forget_refusals();
        refused = static_cast<uint8_t*>(std::calloc(count / 8 + 1, 1));
        // Said once for the grid: without the memory the map is drawn as
        // if it had none, every refusal asked for again.
        if (!refused) SDL_Log("calloc failed");
        refused_grid = data;
        refused_cells = count;
    }
    if (!refused) return false;
    const uint8_t bit = static_cast<uint8_t>(1u << (cell % 8));
    const bool said = (refused[cell / 8] & bit) != 0;
    refused[cell / 8] |= bit;
    return said;
}

void Map::draw(const Camera& camera) const {
    int id = PLIM_ImageLoad("res/tset.bmp");
    if (id < 0) return;
    PLIM_DrawSetColor(1.0f, 1.0f, 1.0f);
    // One clock reading for the whole frame; a step every 4 frames.
    uint32_t beat = static_cast<uint32_t>(PLIM_GetTick() / 4);
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            int t = get(static_cast<int>(x), static_cast<int>(y));
            if (t == CELL_EMPTY || t > CELL_LAST_DRAWN) continue;
            // Wrapping unsigned arithmetic, then read as signed: each cell
            // lags its left and upper neighbours by one step.
            int32_t phase = static_cast<int32_t>(beat - x - y + 1024u);
            int step = phase % CELL_WAVE_TILES;
            // Summed in 64 bits: a cell near INT_MIN would overflow int, and
            // the saturated INT_MIN is refused as negative just the same.
            const int tile = util::saturate(static_cast<int64_t>(t) - 1 + step);
            // The refusal is the same every frame: the tile drawing says it
            // once per cell, and after that the cell is left out unasked.
            if (tile < 0 && refusal_said(static_cast<std::size_t>(x) + static_cast<std::size_t>(width) * y)) continue;
            PLIM_DrawTile(id, tile, camera.X() + CFG_TSIZE * static_cast<int>(x),
                          camera.Y() + CFG_TSIZE * static_cast<int>(y), 0.0, 0);
        }
    }
}

void Map::create_entities(Game& game) const {
    game.entitiesClear();
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            if (get(static_cast<int>(x), static_cast<int>(y)) != CELL_SPAWN) continue;
            Player* player = new Player;
            if (!player) continue;
            if (player->init() != 0) {
                delete player;
                continue;
            }
            player->pos.x = static_cast<double>(CFG_TSIZE * static_cast<int>(x) + CFG_TSIZE / 2);
            // pos is the centre of the 8-pixel box, so its feet start 5 pixels
            // above the bottom of the spawn cell: the player drops onto the
            // floor beneath it at the start.
            player->pos.y = static_cast<double>(
                static_cast<int>(CFG_TSIZE * (static_cast<double>(y) + 1.0) - player->size.y - 1.0));
            game.camera.pos = player->pos;
            // A refused player would otherwise be lost.
            if (game.entityAppend(player) != 0) delete player;
        }
    }
}
