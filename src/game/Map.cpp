#include "Map.hpp"

#include <SDL.h>
#include <cjson/cJSON.h>

#include <cstdlib>
#include <cstring>

#include "Camera.hpp"
#include "Game.hpp"
#include "Player.hpp"
#include "base64.hpp"
#include "config.hpp"
#include "filebuf.hpp"
#include "plim.h"

namespace {

// The file is outside input: a grid above this is refused before anything
// is allocated (16 Mi cells are 64 MiB, far beyond any real level).
const int64_t MAX_CELLS = 16 * 1024 * 1024;

// The text is decoded a slice at a time into bytes we bound ourselves, since
// the decoder itself writes as far as the text goes. A multiple of 4, so each
// slice starts on a group.
const std::size_t SLICE_CHARS = 256;

// Places the decoded "data" text into the grid, little-endian per cell, and
// drops whatever would fall past its end.
void decode_cells(int32_t* cells, std::size_t count, const char* text) {
    const std::size_t room = count * 4;
    const std::size_t length = std::strlen(text);
    std::size_t placed = 0;
    std::size_t pos = 0;
    char slice[SLICE_CHARS + 1];
    uint8_t bytes[SLICE_CHARS / 4 * 3];
    while (placed < room) {
        std::size_t n = length - pos < SLICE_CHARS ? length - pos : SLICE_CHARS;
        std::memcpy(slice, text + pos, n);
        slice[n] = 0;
        // Zeroed first: a decoder that gives up does not say how far it got,
        // so the whole slice is placed and the unwritten bytes add zeros.
        std::memset(bytes, 0, sizeof bytes);
        uint8_t* end = b64tobin(bytes, slice);
        std::size_t got = end ? static_cast<std::size_t>(end - bytes) : sizeof bytes;
        if (got > room - placed) got = room - placed;
        for (std::size_t i = 0; i < got; ++i, ++placed) {
            uint32_t cell = static_cast<uint32_t>(cells[placed / 4]);
            cell |= static_cast<uint32_t>(bytes[i]) << (8 * (placed % 4));
            cells[placed / 4] = static_cast<int32_t>(cell);
        }
        // Only a slice that decoded whole, with no pad, lets the text go on.
        if (!end || n < SLICE_CHARS || got < sizeof bytes) break;
        pos += n;
    }
}

} // namespace

Map::Map(const char* path) : data(nullptr), outside(0), width(0), height(0), error(false) {
    std::size_t size = 0;
    if (filebuf_read(path, &size) != 0) {
        SDL_Log("filebuf_read failed");
        error = true;
        return;
    }
    cJSON* root = cJSON_ParseWithLength(filebuf, size);
    if (!root) {
        const char* rest = cJSON_GetErrorPtr();
        SDL_Log("%s", rest ? rest : "");
        error = true;
        return;
    }

    const char* fault = nullptr;
    cJSON* layers = cJSON_GetObjectItem(root, "layers");
    cJSON* layer = nullptr;
    cJSON* w = nullptr;
    cJSON* h = nullptr;
    cJSON* cells = nullptr;
    if (!cJSON_IsArray(layers) || cJSON_GetArraySize(layers) < 1) {
        fault = "no 'layers' array of length > 0 in root object";
    } else if (!cJSON_IsObject(layer = cJSON_GetArrayItem(layers, 0))) {
        fault = "first element of 'layers' ain't no dict";
    } else if (!cJSON_IsNumber(w = cJSON_GetObjectItem(layer, "width"))) {
        fault = "no 'width' element in layer";
    } else if (!cJSON_IsNumber(h = cJSON_GetObjectItem(layer, "height"))) {
        fault = "no 'height' element in layer";
    } else if (!cJSON_IsString(cells = cJSON_GetObjectItem(layer, "data"))) {
        fault = "no 'data' element in layer";
    }
    if (fault) {
        SDL_Log("%s", fault);
        cJSON_Delete(root);
        error = true;
        return;
    }

    // valueint is already truncated toward zero and saturated to int.
    int64_t cols = w->valueint;
    int64_t rows = h->valueint;
    if (cols < 1 || rows < 1 || cols * rows > MAX_CELLS) {
        SDL_Log("map size %d x %d is out of range (1..%d cells)", w->valueint, h->valueint,
                static_cast<int>(MAX_CELLS));
        cJSON_Delete(root);
        error = true;
        return;
    }
    width = static_cast<uint32_t>(cols);
    height = static_cast<uint32_t>(rows);
    std::size_t count = static_cast<std::size_t>(width) * height;
    data = static_cast<int32_t*>(std::calloc(count, sizeof *data));
    if (!data) {
        SDL_Log("calloc failed");
        cJSON_Delete(root);
        error = true;
        return;
    }
    decode_cells(data, count, cells->valuestring);
    cJSON_Delete(root);
}

Map::~Map() {
    std::free(data);
    data = nullptr;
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

void Map::draw(const Camera& camera) const {
    int id = PLIM_ImageLoad("res/tset.bmp");
    if (id < 0) return;
    PLIM_DrawSetColor(1.0f, 1.0f, 1.0f);
    // One clock reading for the whole frame; a step every 4 frames.
    uint32_t beat = static_cast<uint32_t>(PLIM_GetTick() / 4);
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            int t = get(static_cast<int>(x), static_cast<int>(y));
            if (t == 0 || t > 29) continue;
            // Wrapping unsigned arithmetic, then read as signed: each cell
            // lags its left and upper neighbours by one step.
            int32_t phase = static_cast<int32_t>(beat - x - y + 1024u);
            int step = phase % 10;
            // Summed in 64 bits: a cell near INT_MIN would overflow int. Any
            // such tile is below INT_MIN, and INT_MIN is refused as negative
            // just the same.
            int64_t tile = static_cast<int64_t>(t) - 1 + step;
            if (tile < INT32_MIN) tile = INT32_MIN;
            PLIM_DrawTile(id, static_cast<int>(tile), camera.X() + CFG_TSIZE * static_cast<int>(x),
                          camera.Y() + CFG_TSIZE * static_cast<int>(y), 0.0, 0);
        }
    }
}

void Map::create_entities(Game& game) const {
    game.entitiesClear();
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            if (get(static_cast<int>(x), static_cast<int>(y)) != 31) continue;
            Player* player = new Player;
            if (!player) continue;
            if (player->init() != 0) {
                delete player;
                continue;
            }
            player->pos.x = static_cast<double>(CFG_TSIZE * static_cast<int>(x) + CFG_TSIZE / 2);
            // Feet one pixel above the floor of the spawn cell.
            player->pos.y = static_cast<double>(
                static_cast<int>(CFG_TSIZE * (static_cast<double>(y) + 1.0) - player->size.y - 1.0));
            game.camera.pos = player->pos;
            // A refused player would otherwise be lost.
            if (game.entityAppend(player) != 0) delete player;
        }
    }
}
