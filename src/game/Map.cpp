#include "Map.hpp"

#include <SDL.h>
#include <cjson/cJSON.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>

#include <zlib.h>
// For ZSTD_d_stableOutBuffer, a decoder setting of the shared library.
#define ZSTD_STATIC_LINKING_ONLY
#include <zstd.h>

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

enum class Packing { None, Zlib, Gzip, Zstd };

// What a decompressor made of the layer's bytes.
enum class Unpacked { Ok, Invalid };

// The decompressed bytes land in the grid's own memory, so nothing beyond
// the grid is ever written however far the stream claims to go. A stream
// that fills the grid is read one byte further, only to tell a clean end
// (checksum included) from a broken one; anything longer is ignored.
Unpacked inflate_into(uint8_t* out, std::size_t room, const uint8_t* in, std::size_t size, bool gzip) {
    z_stream zs;
    std::memset(&zs, 0, sizeof zs);
    if (inflateInit2(&zs, gzip ? 15 + 16 : 15) != Z_OK) return Unpacked::Invalid;
    uint8_t spare = 0;
    bool full = false;
    Unpacked result = Unpacked::Invalid;
    zs.next_out = out;
    zs.avail_out = static_cast<uInt>(room); // room is at most 64 MiB
    for (;;) {
        if (zs.avail_in == 0 && size > 0) {
            const std::size_t feed = size < (1u << 30) ? size : (1u << 30);
            zs.next_in = const_cast<uint8_t*>(in);
            zs.avail_in = static_cast<uInt>(feed);
            in += feed;
            size -= feed;
        }
        if (zs.avail_out == 0) {
            if (full) { // the byte after the grid: the stream goes on
                result = Unpacked::Ok;
                break;
            }
            full = true;
            zs.next_out = &spare;
            zs.avail_out = 1;
        }
        const uInt had_in = zs.avail_in, had_out = zs.avail_out;
        const int r = inflate(&zs, Z_NO_FLUSH);
        if (r == Z_STREAM_END) {
            result = Unpacked::Ok;
            break;
        }
        if (r != Z_OK && r != Z_BUF_ERROR) break;
        // No progress with input left to give: the stream was cut short.
        if (zs.avail_in == had_in && zs.avail_out == had_out && size == 0) break;
    }
    inflateEnd(&zs);
    return result;
}

// zstd keeps the bytes already decoded as its window. They are kept in one
// buffer of the grid's size plus one block, which the decoder uses as its
// window whatever size the frame declares (ZSTD_d_stableOutBuffer), so a
// frame claiming a huge window or content costs nothing more. A block that
// starts inside the grid always ends inside that buffer.
Unpacked zstd_into(uint8_t* out, std::size_t room, const uint8_t* in, std::size_t size) {
    ZSTD_DCtx* dctx = ZSTD_createDCtx();
    uint8_t* window = static_cast<uint8_t*>(std::malloc(room + ZSTD_BLOCKSIZE_MAX));
    if (!dctx || !window) {
        ZSTD_freeDCtx(dctx);
        std::free(window);
        return Unpacked::Invalid;
    }
    ZSTD_DCtx_setParameter(dctx, ZSTD_d_stableOutBuffer, 1);
    ZSTD_DCtx_setParameter(dctx, ZSTD_d_windowLogMax, ZSTD_WINDOWLOG_MAX);
    ZSTD_inBuffer src = {in, 0, 0};
    ZSTD_outBuffer dst = {window, room + ZSTD_BLOCKSIZE_MAX, 0};
    Unpacked result = Unpacked::Invalid;
    // Input is handed over a byte at a time: a call given a block's last
    // byte decodes that block and stops there, so the grid's end is seen
    // before the next block's header is even read (a broken one would throw
    // away the block just decoded).
    // The decoder checks a frame's declared size only at its end, which a
    // frame cut by the grid never reaches: checked here as it goes.
    std::size_t frame_start = 0;
    unsigned long long declared = ZSTD_getFrameContentSize(in, size);
    for (;;) {
        const std::size_t had_in = src.pos, had_out = dst.pos;
        if (src.size < size) ++src.size;
        const std::size_t r = ZSTD_decompressStream(dctx, &dst, &src);
        if (ZSTD_isError(r)) break;
        if (declared < ZSTD_CONTENTSIZE_ERROR && dst.pos - frame_start > declared) break;
        // Past the grid: the rest is ignored. Or a finished frame with no
        // input after it (another frame may follow).
        if (dst.pos > room || (r == 0 && src.pos == size)) {
            result = Unpacked::Ok;
            break;
        }
        if (src.pos == had_in && dst.pos == had_out) break; // cut short
        if (r == 0) {
            frame_start = dst.pos;
            declared = ZSTD_getFrameContentSize(in + src.pos, size - src.pos);
        }
    }
    std::memcpy(out, window, dst.pos < room ? dst.pos : room);
    ZSTD_freeDCtx(dctx);
    std::free(window);
    return result;
}

// The compressed stream is the "data" text decoded whole: its size follows
// the file's, never what the stream says it unpacks to.
Unpacked unpack_cells(int32_t* cells, std::size_t count, const char* text, Packing packing) {
    const std::size_t length = std::strlen(text);
    uint8_t* packed = static_cast<uint8_t*>(std::malloc(length / 4 * 3 + 3));
    if (!packed) return Unpacked::Invalid;
    uint8_t* end = b64tobin(packed, text);
    Unpacked result = Unpacked::Invalid;
    uint8_t* out = reinterpret_cast<uint8_t*>(cells);
    const std::size_t room = count * 4;
    if (end) {
        const std::size_t size = static_cast<std::size_t>(end - packed);
        result = packing == Packing::Zstd ? zstd_into(out, room, packed, size)
                                          : inflate_into(out, room, packed, size, packing == Packing::Gzip);
    }
    std::free(packed);
    if (result != Unpacked::Ok) {
        std::memset(cells, 0, room);
        return result;
    }
    // The cells are little-endian in the file whatever this machine is.
    for (std::size_t i = 0; i < count; ++i) {
        const uint8_t* b = out + 4 * i;
        const uint32_t v = b[0] | b[1] << 8 | b[2] << 16 | static_cast<uint32_t>(b[3]) << 24;
        cells[i] = static_cast<int32_t>(v);
    }
    return Unpacked::Ok;
}

const char* packing_name(Packing p) { return p == Packing::Zlib ? "zlib" : p == Packing::Gzip ? "gzip" : "zstd"; }

bool is_string(const cJSON* item, const char* text) {
    return cJSON_IsString(item) && std::strcmp(item->valuestring, text) == 0;
}

bool char_start(const char* p) { return (static_cast<unsigned char>(*p) & 0xC0) != 0x80; }

// Copies [from, to) for a log line, with control bytes shown as '?' so that
// no file can drive the terminal. out has room for to - from + 1.
const char* printable(char* out, const char* from, const char* to) {
    char* o = out;
    for (const char* p = from; p < to; ++p, ++o)
        *o = static_cast<unsigned char>(*p) < 0x20 || *p == 0x7F ? '?' : *p;
    *o = 0;
    return out;
}

// The second line of a refusal from the fixed list, when the file is a
// Tiled map saved with a setting this loader cannot read.
void log_tiled_fix(const cJSON* root, const cJSON* layer) {
    const cJSON* type = cJSON_GetObjectItem(layer, "type");
    if (cJSON_IsString(type) && std::strcmp(type->valuestring, "tilelayer") != 0) {
        const char* kind = is_string(type, "objectgroup") ? "an object layer"
                           : is_string(type, "imagelayer") ? "an image layer"
                           : is_string(type, "group")      ? "a group layer"
                                                           : "not a tile layer";
        const cJSON* name = cJSON_GetObjectItem(layer, "name");
        const char* text = cJSON_IsString(name) ? name->valuestring : "";
        char shown[61];
        SDL_Log("the first layer, '%s', is %s: the level must be a tile layer, the lowest one in Tiled's "
                "Layers list",
                printable(shown, text, text + strnlen(text, sizeof shown - 1)), kind);
    } else if (cJSON_IsTrue(cJSON_GetObjectItem(root, "infinite")) || cJSON_GetObjectItem(layer, "chunks")) {
        SDL_Log("the map is infinite: in Tiled, open Map > Map Properties and uncheck Infinite");
    } else if (cJSON_IsArray(cJSON_GetObjectItem(layer, "data"))) {
        SDL_Log("the layer is saved as a list of numbers (Tile Layer Format CSV or XML): in Tiled, open "
                "Map > Map Properties and set Tile Layer Format to Base64 (uncompressed)");
    }
}

const std::size_t AFTER_FAULT = 40;  // bytes of text shown from where parsing stopped
const std::size_t BEFORE_FAULT = 20; // and before it, on the same line

// cJSON says only where it stopped. A bounded piece of the text from there
// (the first line, as before) and where that is, as an editor counts lines
// and columns, keep a file of any size to two short lines.
void log_json_fault(const char* path, const char* text, std::size_t size) {
    const char* end = text + size;
    const char* at = cJSON_GetErrorPtr();
    if (!at || at < text || at > end) at = end;
    const bool bom = size >= 3 && std::memcmp(text, "\xEF\xBB\xBF", 3) == 0;
    const char* line_start = bom && at >= text + 3 ? text + 3 : text;
    int line = 1;
    for (const char* p = text; p < at; ++p)
        if (*p == '\n') ++line, line_start = p + 1;
    int column = 1;
    for (const char* p = line_start; p < at; ++p) column += char_start(p);

    char shown[AFTER_FAULT + 1];
    const char* stop = at;
    while (stop < end && *stop != '\n' && *stop != '\r' && static_cast<std::size_t>(stop - at) < AFTER_FAULT) ++stop;
    while (stop > at && stop < end && !char_start(stop)) --stop;
    const bool cut = stop < end && *stop != '\n' && *stop != '\r';
    SDL_Log("%s%s", printable(shown, at, stop), cut ? "..." : "");

    char before[BEFORE_FAULT + 1];
    const char* from = static_cast<std::size_t>(at - line_start) > BEFORE_FAULT ? at - BEFORE_FAULT : line_start;
    while (from < at && !char_start(from)) ++from;
    if (from < at)
        SDL_Log("%s: not valid JSON at line %d, column %d, after '%s%s'", path, line, column,
                from > line_start ? "..." : "", printable(before, from, at));
    else
        SDL_Log("%s: not valid JSON at line %d, column %d", path, line, column);

    const char* first = bom ? text + 3 : text;
    while (first < end && (*first == ' ' || *first == '\t' || *first == '\r' || *first == '\n')) ++first;
    if (first < end && *first == '<')
        SDL_Log("this is an XML map (TMX): in Tiled, use File > Export As and save it as a JSON map (.tmj)");
}

} // namespace

Map::Map(const char* path) {
    std::size_t size = 0;
    if (filebuf_read(path, &size) != 0) {
        SDL_Log("filebuf_read failed");
        error = true;
        return;
    }
    cJSON* root = cJSON_ParseWithLength(filebuf, size);
    if (!root) {
        log_json_fault(path, filebuf, size);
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
        if (layer) log_tiled_fix(root, layer);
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

    // Tiled writes "" for none; an absent or null key is none as well.
    Packing packing = Packing::None;
    const cJSON* compression = cJSON_GetObjectItem(layer, "compression");
    if (cJSON_IsString(compression) && compression->valuestring[0]) {
        const char* name = compression->valuestring;
        packing = std::strcmp(name, "zlib") == 0   ? Packing::Zlib
                  : std::strcmp(name, "gzip") == 0 ? Packing::Gzip
                  : std::strcmp(name, "zstd") == 0 ? Packing::Zstd
                                                   : Packing::None;
        if (packing == Packing::None) {
            char shown[41];
            SDL_Log("layer compression '%s' is not supported (zlib, gzip, zstd or none)",
                    printable(shown, name, name + strnlen(name, sizeof shown - 1)));
            cJSON_Delete(root);
            error = true;
            return;
        }
    } else if (compression && !cJSON_IsNull(compression) && !cJSON_IsString(compression)) {
        SDL_Log("layer compression is not a string (zlib, gzip, zstd or none)");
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
    if (packing == Packing::None) {
        decode_cells(data, count, cells->valuestring);
    } else {
        const Unpacked got = unpack_cells(data, count, cells->valuestring, packing);
        if (got != Unpacked::Ok) {
            SDL_Log("layer data is not valid %s data", packing_name(packing));
            std::free(data);
            data = nullptr;
            width = height = 0;
            cJSON_Delete(root);
            error = true;
            return;
        }
    }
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
