// Levels as the editor saves them: compressed layers, the settings the
// loader cannot read (each refused with the fix), streams that do not
// decompress, streams that decompress too far, and files that are no map.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cjson/cJSON.h>

#include "Map.hpp"
#include "filebuf.hpp"
#include "map_support.hpp"
#include "support.hpp"

#if defined(__SANITIZE_ADDRESS__)
#define PROLLO_MALLOC_HOOKS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PROLLO_MALLOC_HOOKS 1
#endif
#endif
#ifdef PROLLO_MALLOC_HOOKS
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*)(const volatile void*, std::size_t),
                                                         void (*)(const volatile void*));
#endif

using testing_support::bytes_base64;
using testing_support::cell_bytes;
using map_support::cells_of;
using map_support::layer;
using map_support::packed;
using testing_support::exe_dir;
using testing_support::LogCapture;
using testing_support::ScratchDir;
using testing_support::write_file;

namespace {

std::string grid_fields(int w, int h) {
    return "\"width\": " + std::to_string(w) + ", \"height\": " + std::to_string(h) + ", ";
}

std::string packed_layer(int w, int h, const std::string& compression, const std::string& bytes) {
    return layer(grid_fields(w, h) + "\"encoding\": \"base64\", \"compression\": \"" + compression +
                 "\", \"data\": \"" + bytes_base64(bytes) + "\"");
}

std::vector<int32_t> numbered(std::size_t n) {
    std::vector<int32_t> v(n);
    for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<int32_t>(i * 2654435761u);
    return v;
}

struct Loaded {
    bool error;
    std::vector<int32_t> cells;
    std::vector<std::string> log;
};

Loaded load(const std::string& path) {
    LogCapture log;
    Map m(path.c_str());
    Loaded got = {m.error, cells_of(m), log.lines()};
    if (m.error) {
        EXPECT_EQ(m.data, nullptr);
        EXPECT_EQ(m.width * m.height, 0u);
    }
    filebuf_deinit();
    return got;
}

// The text as a map file of its own, loaded.
Loaded load_text(const std::string& text) {
    ScratchDir dir;
    write_file("map.tmj", text);
    return load("map.tmj");
}

} // namespace

// Every packing gives the cells plain base64 gives: short data leaves the
// rest 0, data longer than the grid is cut at the grid's end.
TEST(MapCompressed, LoadsLikePlainBase64) {
    const std::vector<int32_t> cells = numbered(3000);
    const struct {
        const char* what;
        int w, h;
        std::size_t given; // cells in the stream
    } sizes[] = {{"exact", 50, 60, 3000}, {"short", 50, 60, 1234}, {"longer than the grid", 20, 30, 3000}};
    for (const char* compression : {"zlib", "gzip", "zstd"}) {
        for (const auto& s : sizes) {
            SCOPED_TRACE(std::string(compression) + ", " + s.what);
            ScratchDir dir;
            const std::vector<int32_t> given(cells.begin(), cells.begin() + s.given);
            write_file("map.tmj", packed_layer(s.w, s.h, compression, packed(cell_bytes(given), compression)));
            std::vector<int32_t> want(given.begin(), given.begin() + std::min<std::size_t>(s.given, s.w * s.h));
            want.resize(s.w * s.h, 0);
            const Loaded got = load("map.tmj");
            EXPECT_FALSE(got.error);
            EXPECT_EQ(got.log, std::vector<std::string>{});
            EXPECT_EQ(got.cells, want);
        }
    }
}

TEST(MapCompressed, RefusesStreamsThatDoNotDecompress) {
    const std::string bytes = cell_bytes(numbered(64));
    auto flipped = [](std::string s, std::size_t at) {
        s[at] = static_cast<char>(s[at] ^ 0x55);
        return s;
    };
    const std::string zlib = packed(bytes, "zlib"), gzip = packed(bytes, "gzip"), zstd = packed(bytes, "zstd");
    const struct {
        const char* what;
        const char* compression;
        std::string stream;
        std::string message;
    } rows[] = {
        {"plain bytes called zlib", "zlib", bytes, "layer data is not valid zlib data"},
        {"cut short", "zlib", zlib.substr(0, zlib.size() / 2), "layer data is not valid zlib data"},
        {"checksum wrong", "zlib", flipped(zlib, zlib.size() - 1), "layer data is not valid zlib data"},
        {"zlib called gzip", "gzip", zlib, "layer data is not valid gzip data"},
        {"gzip cut before its trailer", "gzip", gzip.substr(0, gzip.size() - 4), "layer data is not valid gzip data"},
        {"gzip called zlib", "zlib", gzip, "layer data is not valid zlib data"},
        {"zstd cut short", "zstd", zstd.substr(0, zstd.size() - 3), "layer data is not valid zstd data"},
        {"zstd with a bad magic", "zstd", flipped(zstd, 0), "layer data is not valid zstd data"},
        {"empty stream", "zstd", "", "layer data is not valid zstd data"},
        // zstd wants a frame declared as one segment to fit the window the
        // loader lends it, the grid plus one block, whole.
        {"zstd in one segment larger than the grid and a block", "zstd",
         packed(std::string(8 * 8 * 4 + (128 << 10) + 1, '\x07'), "zstd"), "layer data is not valid zstd data"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const Loaded got = load_text(packed_layer(8, 8, row.compression, row.stream));
        EXPECT_TRUE(got.error);
        EXPECT_EQ(got.log, std::vector<std::string>{row.message});
    }
    // The text must be base64 throughout: a stream is never guessed at.
    const std::string cut = bytes_base64(zlib).substr(0, 8) + "-" + bytes_base64(zlib).substr(8);
    EXPECT_EQ(load_text(layer(grid_fields(8, 8) + "\"compression\": \"zlib\", \"data\": \"" + cut + "\"")).log,
              std::vector<std::string>{"layer data is not valid zlib data"});
}

namespace {

#ifdef PROLLO_MALLOC_HOOKS
struct Allocations {
    bool on = false;
    std::size_t largest = 0, total = 0;
};
Allocations allocations;
void on_malloc(const volatile void*, std::size_t size) {
    if (!allocations.on) return;
    allocations.largest = std::max(allocations.largest, size);
    allocations.total += size;
}
void on_free(const volatile void*) {}
#endif

// Deflate of `total` bytes of one value, made from one flushed block
// repeated: each copy reads only bytes of that same value from the window.
std::string zlib_bomb(uint64_t total, char value) {
    const std::size_t CHUNK = 1 << 20;
    const std::string chunk(CHUNK, value);
    z_stream zs;
    std::memset(&zs, 0, sizeof zs);
    EXPECT_EQ(deflateInit(&zs, 9), Z_OK);
    auto run = [&](const std::string& in, int flush) {
        std::string out(deflateBound(&zs, in.size()) + 64, '\0');
        zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
        zs.avail_in = static_cast<uInt>(in.size());
        zs.next_out = reinterpret_cast<Bytef*>(&out[0]);
        zs.avail_out = static_cast<uInt>(out.size());
        deflate(&zs, flush);
        out.resize(out.size() - zs.avail_out);
        return out;
    };
    std::string stream = run(chunk, Z_SYNC_FLUSH);
    const std::string repeat = run(chunk, Z_SYNC_FLUSH);
    for (uint64_t made = 2 * CHUNK; made < total; made += CHUNK) stream += repeat;
    stream += repeat + run("", Z_FINISH);
    deflateEnd(&zs);
    return stream;
}

// One zstd frame of `blocks` RLE blocks of 128 KiB, with a 128 KiB window:
// four bytes a block.
std::string zstd_bomb(uint32_t blocks, char value) {
    std::string s = "\x28\xB5\x2F\xFD";
    s += '\x00';                   // no content size, no checksum
    s += static_cast<char>(7 << 3); // window 2^(10 + 7)
    for (uint32_t i = 0; i < blocks; ++i) {
        const uint32_t header = (128u * 1024u) << 3 | 1u << 1 | (i + 1 == blocks ? 1u : 0u);
        s += static_cast<char>(header & 0xFF);
        s += static_cast<char>((header >> 8) & 0xFF);
        s += static_cast<char>((header >> 16) & 0xFF);
        s += value;
    }
    return s;
}

} // namespace

// A small file that unpacks to gigabytes fills the grid and stops: nothing
// is written past the grid (ASan would say so) and nothing allocated in
// proportion to what the stream claims.
TEST(MapCompressed, BombsStayWithinTheGrid) {
    const std::string zlib = zlib_bomb(uint64_t(5) << 30, '\x01'); // 5 GiB, past any 32-bit count
    const std::string zstd = zstd_bomb(8192, '\x15');               // 1 GiB in 32 KiB
    ASSERT_LT(zlib.size(), 6u << 20);
    ASSERT_LT(zstd.size(), 40u << 10);
    const struct {
        const char* what;
        const char* compression;
        const std::string& stream;
        int w, h;
        int32_t cell;
        std::vector<std::string> log;
    } rows[] = {
        {"zlib, 5 GiB", "zlib", zlib, 64, 64, 0x01010101, {}},
        {"zstd, 1 GiB", "zstd", zstd, 256, 128, 0x15151515, {}},
        {"zstd with a window larger than the grid", "zstd", zstd, 16, 64, 0x15151515, {}},
    };
#ifdef PROLLO_MALLOC_HOOKS
    __sanitizer_install_malloc_and_free_hooks(on_malloc, on_free);
#endif
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        ScratchDir dir;
        const std::string text = packed_layer(row.w, row.h, row.compression, row.stream);
        write_file("map.tmj", text);
#ifdef PROLLO_MALLOC_HOOKS
        allocations = Allocations();
        allocations.on = true;
#endif
        const Loaded got = load("map.tmj");
#ifdef PROLLO_MALLOC_HOOKS
        allocations.on = false;
        // The file text, cJSON's copy of "data", the stream it decodes to,
        // the grid (zstd: once more, plus a block) and the decoders' own
        // state, a few hundred KiB; never the unpacked size.
        const std::size_t grid = 4u * row.w * row.h;
        EXPECT_LE(allocations.largest, std::max(text.size() + 1, grid + (128u << 10)));
        EXPECT_LE(allocations.total, 3 * text.size() + 2 * grid + (1u << 20));
#endif
        EXPECT_EQ(got.error, !row.log.empty());
        EXPECT_EQ(got.log, row.log);
        if (!got.error) {
            EXPECT_EQ(got.cells, std::vector<int32_t>(row.w * row.h, row.cell));
        }
    }
}

// The loader's own refusals stay the first line; where a Tiled setting is
// the cause, the second says which and what to change.
TEST(MapRefusal, NamesTheTiledFix) {
    const std::string layers_fix = ": the level must be a tile layer, the lowest one in Tiled's Layers list";
    const struct {
        const char* what;
        std::string text;
        std::vector<std::string> lines;
    } rows[] = {
        {"CSV or XML layer format",
         layer("\"type\": \"tilelayer\", \"width\": 2, \"height\": 1, \"data\": [1, 31]"),
         {"no 'data' element in layer",
          "the layer is saved as a list of numbers (Tile Layer Format CSV or XML): in Tiled, open Map > Map "
          "Properties and set Tile Layer Format to Base64 (uncompressed)"}},
        {"infinite map",
         "{\"infinite\": true, \"layers\": [{\"type\": \"tilelayer\", \"width\": 16, \"height\": 16, "
         "\"chunks\": [], \"startx\": 0, \"starty\": 0}]}",
         {"no 'data' element in layer",
          "the map is infinite: in Tiled, open Map > Map Properties and uncheck Infinite"}},
        {"an object layer first", "{\"layers\": [{\"type\": \"objectgroup\", \"name\": \"spawns\", \"objects\": []}]}",
         {"no 'width' element in layer", "the first layer, 'spawns', is an object layer" + layers_fix}},
        {"an image layer first", "{\"layers\": [{\"type\": \"imagelayer\", \"name\": \"sky\", \"image\": \"sky.png\"}]}",
         {"no 'width' element in layer", "the first layer, 'sky', is an image layer" + layers_fix}},
        {"a group first", "{\"layers\": [{\"type\": \"group\", \"name\": \"all\", \"layers\": []}]}",
         {"no 'width' element in layer", "the first layer, 'all', is a group layer" + layers_fix}},
        {"a TMX file",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<map version=\"1.8\">\n</map>\n",
         {"<?xml version=\"1.0\" encoding=\"UTF-8\"?>", "map.tmj: not valid JSON at line 1, column 1",
          "this is an XML map (TMX): in Tiled, use File > Export As and save it as a JSON map (.tmj)"}},
        {"unknown compression", layer(grid_fields(2, 1) + "\"compression\": \"lz4\", \"data\": \"AAAA\""),
         {"layer compression 'lz4' is not supported (zlib, gzip, zstd or none)"}},
        {"compression not a string", layer(grid_fields(2, 1) + "\"compression\": 1, \"data\": \"AAAA\""),
         {"layer compression is not a string (zlib, gzip, zstd or none)"}},
        {"no Tiled cause: one line", layer("\"width\": 2, \"height\": 1, \"data\": 7"), {"no 'data' element in layer"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const Loaded got = load_text(row.text);
        EXPECT_TRUE(got.error);
        EXPECT_EQ(got.log, row.lines);
    }
}

// A broken file of any size gives two short lines: a piece of the text
// from where parsing stopped, then the line and column (in characters).
TEST(MapRefusal, JsonFaultsAreShortAndPlaced) {
    std::string garbage(1 << 20, '\0');
    uint32_t seed = 12345;
    for (char& c : garbage) c = static_cast<char>((seed = seed * 1103515245u + 12345u) >> 24);
    garbage[0] = '{';
    garbage[1] = '\x1b'; // a terminal escape, shown as '?'
    const struct {
        const char* what;
        std::string text;
        std::string first;  // empty: not checked
        std::string second; // empty: not checked
    } rows[] = {
        {"1 MiB of garbage", garbage, "", ""},
        {"a missing comma on line 3", "{\n \"layers\": [\n  {\"width\": 2 \"height\": 1}\n ]\n}\n",
         "\"height\": 1}", "map.tmj: not valid JSON at line 3, column 15, after '  {\"width\": 2 '"},
        {"columns count characters", "{\"naïve\": 1, \"layers\": x}", "x}",
         "map.tmj: not valid JSON at line 1, column 24, after '...ïve\": 1, \"layers\": '"},
        {"a long line is cut", "{\"layers\": " + std::string(100, '#') + "}", std::string(40, '#') + "...",
         "map.tmj: not valid JSON at line 1, column 12, after '{\"layers\": '"},
        {"text that just ends", "{\"layers\": [", "[", "map.tmj: not valid JSON at line 1, column 12, after '{\"layers\": '"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const Loaded got = load_text(row.text);
        EXPECT_TRUE(got.error);
        ASSERT_EQ(got.log.size(), 2u);
        for (const std::string& line : got.log) {
            EXPECT_LE(line.size(), 120u) << line;
            for (char c : line) EXPECT_GE(static_cast<unsigned char>(c), 0x20u) << line;
        }
        if (!row.first.empty()) {
            EXPECT_EQ(got.log[0], row.first);
        }
        if (!row.second.empty()) {
            EXPECT_EQ(got.log[1], row.second);
        }
    }
}

// Anything but a regular file is turned away before it is opened, so none
// can block or flood; the stderr line names the path and the cause.
TEST(MapRefusal, FilesThatAreNoMap) {
    ScratchDir dir;
    write_file("empty.tmj", "");
    ASSERT_EQ(mkdir("dir.tmj", 0755), 0);
    ASSERT_EQ(mkfifo("fifo.tmj", 0644), 0); // no writer: an open would wait for ever
    const int sock = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr = {};
    addr.sun_family = AF_UNIX;
    std::strcpy(addr.sun_path, "sock.tmj");
    ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    const struct {
        const char* path;
        const char* stderr_line;
    } rows[] = {
        {"empty.tmj", "filebuf_read: empty.tmj is empty\n"},
        {"dir.tmj", "filebuf_read: dir.tmj is a directory\n"},
        {"fifo.tmj", "filebuf_read: fifo.tmj is not a regular file\n"},
        {"sock.tmj", "filebuf_read: sock.tmj is not a regular file\n"},
        {"/dev/zero", "filebuf_read: /dev/zero is not a regular file\n"},
        {"missing.tmj", "filebuf_read: No such file or directory\n"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.path);
        testing::internal::CaptureStderr();
        const Loaded got = load(row.path);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), row.stderr_line);
        EXPECT_TRUE(got.error);
        EXPECT_EQ(got.log, std::vector<std::string>{"filebuf_read failed"});
    }
    close(sock);
}

namespace {

// The layer's <data> element in each of Tiled's tile layer formats.
std::string tmx_data(const std::vector<int32_t>& cells, int w, const std::string& encoding,
                     const std::string& compression) {
    if (encoding == "base64")
        return "<data encoding=\"base64\"" + (compression.empty() ? "" : " compression=\"" + compression + "\"") +
               ">\n   " + bytes_base64(packed(cell_bytes(cells), compression)) + "\n  </data>";
    std::string text = encoding == "csv" ? "<data encoding=\"csv\">\n" : "<data>\n";
    for (std::size_t i = 0; i < cells.size(); ++i) {
        const std::string gid = std::to_string(static_cast<uint32_t>(cells[i]));
        if (encoding == "csv")
            text += gid + (i + 1 < cells.size() ? "," : "") + ((i + 1) % w == 0 ? "\n" : "");
        else
            text += cells[i] ? "   <tile gid=\"" + gid + "\"/>\n" : "   <tile/>\n";
    }
    return text + "</data>";
}

std::string tmx(const std::vector<int32_t>& cells, int w, int h, const std::string& encoding,
                const std::string& compression) {
    const std::string W = std::to_string(w), H = std::to_string(h);
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<map version=\"1.8\" tiledversion=\"1.8.2\" orientation=\"orthogonal\" renderorder=\"right-down\" "
           "width=\"" + W + "\" height=\"" + H + "\" tilewidth=\"16\" tileheight=\"16\" infinite=\"0\" "
           "nextlayerid=\"2\" nextobjectid=\"1\">\n"
           " <tileset firstgid=\"1\" name=\"tset\" tilewidth=\"16\" tileheight=\"16\" tilecount=\"40\" columns=\"10\">\n"
           "  <image source=\"tset.bmp\" width=\"160\" height=\"64\"/>\n"
           " </tileset>\n"
           " <layer id=\"1\" name=\"level\" width=\"" + W + "\" height=\"" + H + "\">\n  " +
           tmx_data(cells, w, encoding, compression) + "\n </layer>\n</map>\n";
}

// What Tiled writes for a layer in each format, for machines without it.
std::string tmj(const std::vector<int32_t>& cells, int w, int h, const std::string& encoding,
                const std::string& compression) {
    std::string data;
    if (encoding == "base64") {
        data = "\"encoding\": \"base64\", \"compression\": \"" + compression + "\", \"data\": \"" +
               bytes_base64(packed(cell_bytes(cells), compression)) + "\"";
    } else {
        data = "\"data\": [";
        for (std::size_t i = 0; i < cells.size(); ++i)
            data += (i ? "," : "") + std::to_string(static_cast<uint32_t>(cells[i]));
        data += "]";
    }
    return "{\"infinite\": false, \"tilesets\": [{\"firstgid\": 1, \"image\": \"tset.bmp\"}], \"layers\": [{" +
           grid_fields(w, h) + "\"type\": \"tilelayer\", \"name\": \"level\", " + data + "}]}\n";
}

} // namespace

// The shipped level saved in each of Tiled's tile layer formats: through
// Tiled itself when it is installed (a TMX in that format, exported to
// JSON), otherwise written here as Tiled writes it. Base64 in any
// compression loads the very same cells; CSV and XML are refused with the
// setting to change.
TEST(MapFormats, EveryTiledFormatLoadsTheSameCellsOrNamesTheFix) {
    Map shipped((exe_dir() + "res/map.tmj").c_str());
    ASSERT_FALSE(shipped.error);
    const std::vector<int32_t> cells = cells_of(shipped);
    const int w = static_cast<int>(shipped.width), h = static_cast<int>(shipped.height);
    ASSERT_EQ(w * h, 16 * 64);
    filebuf_deinit();
    const std::vector<std::string> list_fix = {
        "no 'data' element in layer",
        "the layer is saved as a list of numbers (Tile Layer Format CSV or XML): in Tiled, open Map > Map "
        "Properties and set Tile Layer Format to Base64 (uncompressed)"};
    const struct {
        const char* format; // as Tiled's Tile Layer Format names it
        const char* encoding;
        const char* compression;
    } formats[] = {
        {"Base64 (uncompressed)", "base64", ""},        {"Base64 (zlib compressed)", "base64", "zlib"},
        {"Base64 (gzip compressed)", "base64", "gzip"}, {"Base64 (Zstandard compressed)", "base64", "zstd"},
        {"CSV", "csv", ""},                             {"XML (deprecated)", "xml", ""},
    };
    ScratchDir dir;
    const bool tiled = std::system("command -v tiled >/dev/null 2>&1") == 0;
    std::string script = "export QT_QPA_PLATFORM=offscreen HOME=\"$PWD\" XDG_RUNTIME_DIR=\"$PWD\" "
                         "XDG_CONFIG_HOME=\"$PWD\"\n";
    for (std::size_t i = 0; i < std::size(formats); ++i) {
        const std::string n = std::to_string(i);
        if (tiled) {
            write_file(n + ".tmx", tmx(cells, w, h, formats[i].encoding, formats[i].compression));
            script += "tiled --export-map json " + n + ".tmx " + n + ".tmj || exit 1\n";
        } else {
            write_file(n + ".tmj", tmj(cells, w, h, formats[i].encoding, formats[i].compression));
        }
    }
    if (tiled) {
        write_file("export.sh", script);
        ASSERT_EQ(std::system("sh export.sh >export.log 2>&1"), 0) << "tiled failed";
    }
    for (std::size_t i = 0; i < std::size(formats); ++i) {
        SCOPED_TRACE(std::string(formats[i].format) + (tiled ? ", saved by Tiled" : ", written as Tiled does"));
        const std::string path = std::to_string(i) + ".tmj";
        // The file must really be in that format, or the case proves nothing.
        ASSERT_EQ(filebuf_read(path.c_str(), nullptr), 0);
        cJSON* root = cJSON_Parse(filebuf);
        const cJSON* l = cJSON_GetArrayItem(cJSON_GetObjectItem(root, "layers"), 0);
        const cJSON* compression = cJSON_GetObjectItem(l, "compression");
        const bool listed = cJSON_IsArray(cJSON_GetObjectItem(l, "data"));
        EXPECT_EQ(listed, std::string(formats[i].encoding) != "base64");
        EXPECT_EQ(cJSON_IsString(compression) ? compression->valuestring : "", std::string(formats[i].compression));
        cJSON_Delete(root);
        filebuf_deinit();

        const Loaded got = load(path);
        if (listed) {
            EXPECT_TRUE(got.error);
            EXPECT_EQ(got.log, list_fix);
        } else {
            EXPECT_FALSE(got.error);
            EXPECT_EQ(got.log, std::vector<std::string>{});
            EXPECT_EQ(got.cells, cells);
        }
    }
}
