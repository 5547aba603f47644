#include "LevelFile.hpp"

#include <cjson/cJSON.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <zlib.h>
// For ZSTD_d_stableOutBuffer and ZSTD_createDCtx_advanced, in the shared
// library all the same.
#define ZSTD_STATIC_LINKING_ONLY
#include <zstd.h>
#include <zstd_errors.h>

#include "base64.hpp"
#include "filebuf.hpp"

namespace {

// The file is outside input: a grid above this is refused before anything
// is allocated (16 Mi cells are 64 MiB, far beyond any real level).
const int64_t MAX_CELLS = 16 * 1024 * 1024;

// The text is decoded a slice at a time into bytes we bound ourselves, since
// the decoder itself writes as far as the text goes. A multiple of 4, so each
// slice starts on a group.
const std::size_t SLICE_CHARS = 256;

bool is_digit(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}

// How many bytes the decoder wrote into a slice before it gave up: three for
// every whole group, then one more when the broken group's second character
// is a digit (the decoder writes a group's first byte as soon as it has two).
std::size_t decoded_before_fault(const char* slice) {
    std::size_t groups = 0;
    while (is_digit(slice[4 * groups]) && is_digit(slice[4 * groups + 1]) && is_digit(slice[4 * groups + 2]) &&
           is_digit(slice[4 * groups + 3]))
        ++groups;
    return 3 * groups + (is_digit(slice[4 * groups]) && is_digit(slice[4 * groups + 1]) ? 1 : 0);
}

// Places the decoded "data" text into the grid, little-endian per cell, and
// drops whatever would fall past its end. Returns the bytes placed.
std::size_t decode_cells(int32_t* cells, std::size_t count, const char* text, std::size_t length) {
    const std::size_t room = count * 4;
    std::size_t placed = 0;
    std::size_t pos = 0;
    char slice[SLICE_CHARS + 1];
    uint8_t bytes[SLICE_CHARS / 4 * 3];
    while (placed < room) {
        std::size_t n = length - pos < SLICE_CHARS ? length - pos : SLICE_CHARS;
        std::memcpy(slice, text + pos, n);
        slice[n] = 0;
        uint8_t* end = b64tobin(bytes, slice);
        std::size_t got = end ? static_cast<std::size_t>(end - bytes) : decoded_before_fault(slice);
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
    return placed;
}

// What a decompressor made of the layer's bytes.
enum class Unpacked { Ok, Invalid, NoMemory };

// The decompressors allocate through these, like the rest of the loader, so
// that running out of memory is told apart from a broken stream (and shows
// up where the game's own allocations are counted).
voidpf zlib_alloc(voidpf, uInt items, uInt size) {
    return std::malloc(static_cast<std::size_t>(items) * size);
}
void zlib_free(voidpf, voidpf block) { std::free(block); }
void* zstd_alloc(void*, std::size_t size) { return std::malloc(size); }
void zstd_free(void*, void* block) { std::free(block); }

// The decompressed bytes land in the grid's own memory, so nothing beyond
// the grid is ever written however far the stream claims to go. A stream
// that fills the grid is read one byte further, only to tell a clean end
// (checksum included) from a broken one; anything longer is ignored.
Unpacked inflate_into(uint8_t* out, std::size_t room, const uint8_t* in, std::size_t size, bool gzip,
                      std::size_t& written) {
    z_stream zs;
    std::memset(&zs, 0, sizeof zs);
    zs.zalloc = zlib_alloc;
    zs.zfree = zlib_free;
    const int init = inflateInit2(&zs, gzip ? 15 + 16 : 15);
    if (init != Z_OK) return init == Z_MEM_ERROR ? Unpacked::NoMemory : Unpacked::Invalid;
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
        if (r == Z_MEM_ERROR) { // the window is allocated on the first call
            result = Unpacked::NoMemory;
            break;
        }
        if (r != Z_OK && r != Z_BUF_ERROR) break;
        // No progress with input left to give: the stream was cut short.
        if (zs.avail_in == had_in && zs.avail_out == had_out && size == 0) break;
    }
    written = full ? room : static_cast<std::size_t>(zs.next_out - out);
    inflateEnd(&zs);
    return result;
}

// zstd keeps the bytes already decoded as its window. They are kept in one
// buffer of the grid's size plus one block, which the decoder uses as its
// window whatever size the frame declares (ZSTD_d_stableOutBuffer), so a
// frame claiming a huge window or content costs nothing more. A block that
// starts inside the grid always ends inside that buffer.
Unpacked zstd_into(uint8_t* out, std::size_t room, const uint8_t* in, std::size_t size, std::size_t& written) {
    const ZSTD_customMem mem = {zstd_alloc, zstd_free, nullptr};
    ZSTD_DCtx* dctx = ZSTD_createDCtx_advanced(mem);
    uint8_t* window = static_cast<uint8_t*>(std::malloc(room + ZSTD_BLOCKSIZE_MAX));
    if (!dctx || !window) {
        ZSTD_freeDCtx(dctx);
        std::free(window);
        return Unpacked::NoMemory;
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
        if (ZSTD_isError(r)) {
            if (ZSTD_getErrorCode(r) == ZSTD_error_memory_allocation) result = Unpacked::NoMemory;
            break;
        }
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
    written = dst.pos < room ? dst.pos : room;
    std::memcpy(out, window, written);
    ZSTD_freeDCtx(dctx);
    std::free(window);
    return result;
}

// The compressed stream is the "data" text decoded whole: its size follows
// the file's, never what the stream says it unpacks to.
Unpacked unpack_cells(int32_t* cells, std::size_t count, const char* text, std::size_t length,
                      LevelPacking packing, std::size_t& written) {
    written = 0;
    uint8_t* packed = static_cast<uint8_t*>(std::malloc(length / 4 * 3 + 3));
    if (!packed) return Unpacked::NoMemory;
    uint8_t* end = b64tobin(packed, text);
    Unpacked result = Unpacked::Invalid;
    uint8_t* out = reinterpret_cast<uint8_t*>(cells);
    const std::size_t room = count * 4;
    if (end) {
        const std::size_t size = static_cast<std::size_t>(end - packed);
        result = packing == LevelPacking::Zstd
                     ? zstd_into(out, room, packed, size, written)
                     : inflate_into(out, room, packed, size, packing == LevelPacking::Gzip, written);
    }
    std::free(packed);
    if (result != Unpacked::Ok) {
        std::memset(cells, 0, room);
        written = 0;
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

const char* packing_name(LevelPacking p) {
    return p == LevelPacking::Zlib ? "zlib" : p == LevelPacking::Gzip ? "gzip" : "zstd";
}

bool is_string(const cJSON* item, const char* text) {
    return cJSON_IsString(item) && std::strcmp(item->valuestring, text) == 0;
}

bool char_start(const char* p) { return (static_cast<unsigned char>(*p) & 0xC0) != 0x80; }

// Copies [from, to) for a message, with control bytes shown as '?' so that
// no file can drive the terminal. out has room for to - from + 1.
const char* printable(char* out, const char* from, const char* to) {
    char* o = out;
    for (const char* p = from; p < to; ++p, ++o)
        *o = static_cast<unsigned char>(*p) < 0x20 || *p == 0x7F ? '?' : *p;
    *o = 0;
    return out;
}

// A name from the file, shown: cut to the room on a character boundary,
// from the front when its end matters more (a file's own name).
void keep_name(char (&out)[LevelReport::NAME_CHARS], const char* text, bool keep_end) {
    const std::size_t length = std::strlen(text);
    const std::size_t room = sizeof out - 1;
    if (length <= room) {
        printable(out, text, text + length);
    } else if (keep_end) {
        const char* from = text + length - (room - 3);
        while (*from && !char_start(from)) ++from;
        std::memcpy(out, "...", 3);
        printable(out + 3, from, text + length);
    } else {
        const char* to = text + room;
        while (to > text && !char_start(to)) --to;
        printable(out, text, to);
    }
}

// The second line of a refusal from the fixed list, when the file is a
// Tiled map saved with a setting this loader cannot read.
void advise_tiled_fix(LevelReport& report, const cJSON* root, const cJSON* layer) {
    const cJSON* type = cJSON_GetObjectItem(layer, "type");
    if (cJSON_IsString(type) && std::strcmp(type->valuestring, "tilelayer") != 0) {
        const char* kind = is_string(type, "objectgroup") ? "an object layer"
                           : is_string(type, "imagelayer") ? "an image layer"
                           : is_string(type, "group")      ? "a group layer"
                                                           : "not a tile layer";
        const cJSON* name = cJSON_GetObjectItem(layer, "name");
        const char* text = cJSON_IsString(name) ? name->valuestring : "";
        char shown[61];
        report.say("the first layer, '%s', is %s: the level must be a tile layer, the lowest one in Tiled's "
                   "Layers list",
                   printable(shown, text, text + strnlen(text, sizeof shown - 1)), kind);
    } else if (cJSON_IsTrue(cJSON_GetObjectItem(root, "infinite")) || cJSON_GetObjectItem(layer, "chunks")) {
        report.say("the map is infinite: in Tiled, open Map > Map Properties and uncheck Infinite");
    } else if (cJSON_IsArray(cJSON_GetObjectItem(layer, "data"))) {
        report.say("the layer is saved as a list of numbers (Tile Layer Format CSV or XML): in Tiled, open "
                   "Map > Map Properties and set Tile Layer Format to Base64 (uncompressed)");
    }
}

const std::size_t AFTER_FAULT = 40;  // bytes of text shown from where parsing stopped
const std::size_t BEFORE_FAULT = 20; // and before it, on the same line

// cJSON says only where it stopped. A bounded piece of the text from there
// (the first line, as before) and where that is, as an editor counts lines
// and columns, keep a file of any size to two short lines.
void report_json_fault(LevelReport& report, const char* path, const char* text, std::size_t size) {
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
    report.say("%s%s", printable(shown, at, stop), cut ? "..." : "");

    char before[BEFORE_FAULT + 1];
    const char* from = static_cast<std::size_t>(at - line_start) > BEFORE_FAULT ? at - BEFORE_FAULT : line_start;
    while (from < at && !char_start(from)) ++from;
    if (from < at)
        report.say("%s: not valid JSON at line %d, column %d, after '%s%s'", path, line, column,
                   from > line_start ? "..." : "", printable(before, from, at));
    else
        report.say("%s: not valid JSON at line %d, column %d", path, line, column);

    const char* first = bom ? text + 3 : text;
    while (first < end && (*first == ' ' || *first == '\t' || *first == '\r' || *first == '\n')) ++first;
    if (first < end && *first == '<')
        report.say("this is an XML map (TMX): in Tiled, use File > Export As and save it as a JSON map (.tmj)");
}

// Tile layers anywhere after the first, groups opened, as the editor stacks
// them from the bottom.
void note_later_layers(LevelReport& report, const cJSON* layers, int& index) {
    const cJSON* l = nullptr;
    cJSON_ArrayForEach(l, layers) {
        const cJSON* type = cJSON_GetObjectItem(l, "type");
        if (is_string(type, "group")) {
            note_later_layers(report, cJSON_GetObjectItem(l, "layers"), index);
            continue;
        }
        index++;
        if (index < 2 || !is_string(type, "tilelayer")) continue;
        if (report.later_layers < LevelReport::MAX_LAYERS) {
            LevelReport::Layer& shown = report.later[report.later_layers];
            const cJSON* name = cJSON_GetObjectItem(l, "name");
            keep_name(shown.name, cJSON_IsString(name) ? name->valuestring : "", false);
            shown.ordinal = index;
        }
        report.later_layers++;
    }
}

// What the game leaves unread but a level's author may have meant: the
// first tile set and the layers above the first.
void note_facts(LevelReport& report, const cJSON* root) {
    const cJSON* first = cJSON_GetArrayItem(cJSON_GetObjectItem(root, "tilesets"), 0);
    if (first) {
        report.tileset = true;
        const cJSON* gid = cJSON_GetObjectItem(first, "firstgid");
        report.tileset_gid = cJSON_IsNumber(gid);
        report.firstgid = report.tileset_gid ? gid->valueint : 0;
        const cJSON* image = cJSON_GetObjectItem(first, "image");
        const cJSON* source = cJSON_GetObjectItem(first, "source");
        keep_name(report.tileset_file,
                  cJSON_IsString(image) ? image->valuestring : cJSON_IsString(source) ? source->valuestring : "", true);
    }
    int index = 0;
    note_later_layers(report, cJSON_GetObjectItem(root, "layers"), index);
}

// The first layer's size and encoding, or the refusal's first line.
const char* layer_fault(const cJSON* root, const cJSON*& layer, const cJSON*& text) {
    const cJSON* layers = cJSON_GetObjectItem(root, "layers");
    if (!cJSON_IsArray(layers) || cJSON_GetArraySize(layers) < 1) return "no 'layers' array of length > 0 in root object";
    layer = cJSON_GetArrayItem(layers, 0);
    if (!cJSON_IsObject(layer)) return "first element of 'layers' ain't no dict";
    if (!cJSON_IsNumber(cJSON_GetObjectItem(layer, "width"))) return "no 'width' element in layer";
    if (!cJSON_IsNumber(cJSON_GetObjectItem(layer, "height"))) return "no 'height' element in layer";
    text = cJSON_GetObjectItem(layer, "data");
    if (!cJSON_IsString(text)) return "no 'data' element in layer";
    return nullptr;
}

// Tiled writes "" for none; an absent or null key is none as well. False,
// with the refusal said, for anything this loader cannot unpack.
bool read_packing(LevelReport& report, const cJSON* layer) {
    const cJSON* compression = cJSON_GetObjectItem(layer, "compression");
    if (cJSON_IsString(compression) && compression->valuestring[0]) {
        const char* name = compression->valuestring;
        report.packing = std::strcmp(name, "zlib") == 0   ? LevelPacking::Zlib
                         : std::strcmp(name, "gzip") == 0 ? LevelPacking::Gzip
                         : std::strcmp(name, "zstd") == 0 ? LevelPacking::Zstd
                                                          : LevelPacking::None;
        if (report.packing != LevelPacking::None) return true;
        char shown[41];
        report.say("layer compression '%s' is not supported (zlib, gzip, zstd or none)",
                   printable(shown, name, name + strnlen(name, sizeof shown - 1)));
        return false;
    }
    if (compression && !cJSON_IsNull(compression) && !cJSON_IsString(compression)) {
        report.say("layer compression is not a string (zlib, gzip, zstd or none)");
        return false;
    }
    return true;
}

} // namespace

void LevelReport::say(const char* format, ...) {
    if (message_count >= MAX_MESSAGES) return;
    va_list args;
    va_start(args, format);
    std::vsnprintf(messages[message_count++], MESSAGE_CHARS, format, args);
    va_end(args);
}

LevelFile::LevelFile(const char* path) {
    std::size_t size = 0;
    if (filebuf_read(path, &size) != 0) {
        report.say("filebuf_read failed");
        error = true;
        return;
    }
    cJSON* root = cJSON_ParseWithLength(filebuf, size);
    if (!root) {
        report_json_fault(report, path, filebuf, size);
        error = true;
        return;
    }
    note_facts(report, root);
    error = !read_layer(root);
    cJSON_Delete(root);
}

bool LevelFile::read_layer(const cJSON* root) {
    const cJSON* layer = nullptr;
    const cJSON* text = nullptr;
    if (const char* fault = layer_fault(root, layer, text)) {
        report.say("%s", fault);
        if (layer) advise_tiled_fix(report, root, layer);
        return false;
    }
    // valueint is already truncated toward zero and saturated to int.
    const int w = cJSON_GetObjectItem(layer, "width")->valueint;
    const int h = cJSON_GetObjectItem(layer, "height")->valueint;
    if (w < 1 || h < 1 || static_cast<int64_t>(w) * h > MAX_CELLS) {
        report.say("map size %d x %d is out of range (1..%d cells)", w, h, static_cast<int>(MAX_CELLS));
        return false;
    }
    if (!read_packing(report, layer)) return false;

    width = static_cast<uint32_t>(w);
    height = static_cast<uint32_t>(h);
    const std::size_t count = static_cast<std::size_t>(width) * height;
    cells = static_cast<int32_t*>(std::calloc(count, sizeof *cells));
    if (!cells) {
        report.say("calloc failed");
        return false;
    }
    const char* data = text->valuestring;
    report.data_chars = std::strlen(data);
    while (report.data_digits < report.data_chars && is_digit(data[report.data_digits])) ++report.data_digits;
    if (report.packing == LevelPacking::None) {
        report.data_cells = decode_cells(cells, count, data, report.data_chars) / 4;
        return true;
    }
    std::size_t written = 0;
    const Unpacked got = unpack_cells(cells, count, data, report.data_chars, report.packing, written);
    report.data_cells = written / 4;
    if (got == Unpacked::Ok) return true;
    if (got == Unpacked::NoMemory)
        report.say("malloc failed");
    else
        report.say("layer data is not valid %s data", packing_name(report.packing));
    std::free(cells);
    cells = nullptr;
    width = height = 0;
    return false;
}

LevelFile::~LevelFile() { std::free(cells); }

int32_t* LevelFile::take_cells() {
    int32_t* taken = cells;
    cells = nullptr;
    return taken;
}
