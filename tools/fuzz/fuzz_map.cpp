// Feeds arbitrary bytes to the level reader as a level file and checks what
// a loaded or refused map promises: a refused map holds no grid; a loaded one
// holds width x height cells, exactly the "data" text decoded in one go (and
// for a compressed layer, decompressed in one go) and cut to the grid, with
// every position outside it answering `outside`. A compressed layer loads
// exactly when its stream decompresses. The reader's report says why a file
// is refused in printable lines (the piece of text where parsing stopped may
// be empty), which are what the map logs, and says nothing when it loads;
// the cells past those it says the data filled are empty.
#include <SDL.h>
#include <cjson/cJSON.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

#include <zlib.h>
// ZSTD_getFrameHeader, ZSTD_BLOCKSIZE_MAX.
#define ZSTD_STATIC_LINKING_ONLY
#include <zstd.h>
#include <zstd_errors.h>

#include "LevelFile.hpp"
#include "Map.hpp"
#include "base64.hpp"
#include "filebuf.hpp"

namespace {

std::vector<std::string> logged;

void collect(void*, int, SDL_LogPriority, const char* message) { logged.push_back(message); }

void fail(const char* what) {
    std::fprintf(stderr, "fuzz_map: %s\n", what);
    std::abort(); // how a harness reports a finding
}

const std::string& scratch_path() {
    // One file per process, so parallel fuzzers never read each other's input.
    static const std::string path = "/tmp/prollo-fuzz-map-" + std::to_string(getpid()) + ".tmj";
    return path;
}

// The layer's "data" decoded in one go with room for all of it (3 bytes per
// group, one more for a partial last group); null when malformed.
bool decode_all(const char* text, std::vector<uint8_t>& out) {
    std::size_t len = std::strlen(text);
    out.assign(3 * (len / 4) + 3, 0);
    uint8_t* end = b64tobin(out.data(), text);
    if (end) out.resize(static_cast<std::size_t>(end - out.data()));
    return end != nullptr;
}

// A stream's first `room` bytes, told apart from a stream that does not
// decompress. Inflated in one call into room + 1 bytes.
enum class Verdict { Valid, Invalid, Unknown };

Verdict inflate_once(const std::vector<uint8_t>& in, std::size_t room, bool gzip, std::vector<uint8_t>& out) {
    out.assign(room + 1, 0);
    z_stream zs;
    std::memset(&zs, 0, sizeof zs);
    if (inflateInit2(&zs, gzip ? 31 : 15) != Z_OK) fail("inflateInit2");
    zs.next_in = const_cast<uint8_t*>(in.data());
    zs.avail_in = static_cast<uInt>(in.size());
    zs.next_out = out.data();
    zs.avail_out = static_cast<uInt>(out.size());
    const int r = inflate(&zs, Z_FINISH);
    out.resize(out.size() - zs.avail_out);
    const bool ok = r == Z_STREAM_END || ((r == Z_OK || r == Z_BUF_ERROR) && zs.avail_out == 0);
    inflateEnd(&zs);
    return ok ? Verdict::Valid : Verdict::Invalid;
}

// The loader lends zstd the grid plus one block as its window, and zstd
// wants a frame that declares its content size to fit what is left of that
// memory whole (one segment or not), so the loader refuses a larger one.
// Such a frame never comes from the editor, which packs exactly the grid:
// not judged here.
bool declared_too_large(const uint8_t* p, std::size_t n, std::size_t left) {
    ZSTD_frameHeader fh;
    if (ZSTD_getFrameHeader(&fh, p, n) != 0 || fh.frameType != ZSTD_frame) return false;
    return fh.frameContentSize != ZSTD_CONTENTSIZE_UNKNOWN && fh.frameContentSize > left;
}

// zstd decoded buffered, unlike the loader, which lends the decoder the
// grid's own memory as its window. Fed a byte at a time and stopped one
// byte past the grid, as the loader is, since what a frame holds past that
// point (even a broken end) is not the loader's to judge. Frames whose
// window is beyond what this check allows itself to allocate are not judged.
Verdict unzstd_once(const std::vector<uint8_t>& in, std::size_t room, std::vector<uint8_t>& out) {
    out.assign(room + 1, 0);
    ZSTD_DCtx* d = ZSTD_createDCtx();
    ZSTD_DCtx_setParameter(d, ZSTD_d_windowLogMax, 24);
    ZSTD_inBuffer src = {in.data(), 0, 0};
    ZSTD_outBuffer dst = {out.data(), out.size(), 0};
    Verdict v = Verdict::Invalid;
    std::size_t frame_start = 0, frame_start_in = 0;
    unsigned long long declared = ZSTD_getFrameContentSize(in.data(), in.size());
    const std::size_t lent = room + ZSTD_BLOCKSIZE_MAX;
    for (;;) {
        if (src.pos == frame_start_in &&
            declared_too_large(in.data() + src.pos, in.size() - src.pos, lent - dst.pos)) {
            v = Verdict::Unknown;
            break;
        }
        const std::size_t had_in = src.pos, had_out = dst.pos;
        if (src.size < in.size()) ++src.size;
        const std::size_t r = ZSTD_decompressStream(d, &dst, &src);
        if (ZSTD_isError(r)) {
            if (ZSTD_getErrorCode(r) == ZSTD_error_frameParameter_windowTooLarge) v = Verdict::Unknown;
            break;
        }
        if (declared < ZSTD_CONTENTSIZE_ERROR && dst.pos - frame_start > declared) break;
        if (dst.pos == dst.size || (r == 0 && src.pos == in.size())) {
            v = Verdict::Valid;
            break;
        }
        if (src.pos == had_in && dst.pos == had_out) break;
        if (r == 0) {
            frame_start = dst.pos;
            frame_start_in = src.pos;
            declared = ZSTD_getFrameContentSize(in.data() + src.pos, in.size() - src.pos);
        }
    }
    ZSTD_freeDCtx(d);
    // zstd may have used the buffer past what it delivered as scratch.
    out.resize(dst.pos);
    return v;
}

const char* packing(const cJSON* layer) {
    const cJSON* c = cJSON_GetObjectItem(layer, "compression");
    return cJSON_IsString(c) && c->valuestring[0] ? c->valuestring : nullptr;
}

// The bytes the grid should hold, cut or zero-padded to the grid; Unknown
// when this check cannot tell.
Verdict expected_bytes(const uint8_t* input, std::size_t size, std::size_t room, std::vector<uint8_t>& bytes,
                       std::size_t* filled = nullptr) {
    cJSON* root = cJSON_ParseWithLength(reinterpret_cast<const char*>(input), size);
    cJSON* layer = cJSON_GetArrayItem(cJSON_GetObjectItem(root, "layers"), 0);
    cJSON* text = cJSON_GetObjectItem(layer, "data");
    Verdict v = Verdict::Invalid;
    std::vector<uint8_t> all;
    if (!cJSON_IsString(text)) {
        v = Verdict::Invalid;
    } else if (const char* name = packing(layer)) {
        std::vector<uint8_t> stream;
        if (!decode_all(text->valuestring, stream))
            v = Verdict::Invalid;
        else if (std::strcmp(name, "zlib") == 0 || std::strcmp(name, "gzip") == 0)
            v = inflate_once(stream, room, name[0] == 'g', all);
        else if (std::strcmp(name, "zstd") == 0)
            v = unzstd_once(stream, room, all);
    } else {
        // Malformed text keeps what it decoded, but how much is not known.
        if (!decode_all(text->valuestring, all)) filled = nullptr;
        v = Verdict::Valid;
    }
    if (filled) *filled = all.size() < room ? all.size() : room;
    bytes.assign(room, 0);
    if (!all.empty()) std::memcpy(bytes.data(), all.data(), all.size() < room ? all.size() : room);
    cJSON_Delete(root);
    return v;
}

// Whether the text is a map the loader gets as far as decoding, and how
// many cells it has: a refusal before that says nothing about the stream.
std::size_t cells_declared(const uint8_t* input, std::size_t size) {
    cJSON* root = cJSON_ParseWithLength(reinterpret_cast<const char*>(input), size);
    cJSON* layer = cJSON_GetArrayItem(cJSON_GetObjectItem(root, "layers"), 0);
    cJSON* w = cJSON_GetObjectItem(layer, "width");
    cJSON* h = cJSON_GetObjectItem(layer, "height");
    std::size_t cells = 0;
    if (cJSON_IsObject(layer) && cJSON_IsNumber(w) && cJSON_IsNumber(h) &&
        cJSON_IsString(cJSON_GetObjectItem(layer, "data")) && packing(layer)) {
        const int64_t n = static_cast<int64_t>(w->valueint) * h->valueint;
        const char* name = packing(layer);
        const bool known = !std::strcmp(name, "zlib") || !std::strcmp(name, "gzip") || !std::strcmp(name, "zstd");
        if (w->valueint > 0 && h->valueint > 0 && n <= 16 * 1024 * 1024 && known) cells = static_cast<std::size_t>(n);
    }
    cJSON_Delete(root);
    return cells;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, std::size_t size) {
    static bool ready = false;
    if (!ready) {
        SDL_LogSetOutputFunction(collect, nullptr); // kept to be compared, never printed
        ready = true;
    }
    FILE* f = std::fopen(scratch_path().c_str(), "wb");
    if (!f) fail("cannot write the scratch file");
    if (size && std::fwrite(input, size, 1, f) != 1) fail("cannot write the scratch file");
    std::fclose(f);

    LevelFile file(scratch_path().c_str());
    // Read whole by now; gone at once, as libFuzzer may end the process
    // without running exit handlers.
    std::remove(scratch_path().c_str());
    const LevelReport& report = file.report;
    if (file.error != (report.message_count > 0)) fail("a refusal without a message, or a load with one");
    // A message may be empty: the text from where parsing stopped, at a
    // line's end.
    for (int i = 0; i < report.message_count; i++)
        for (const char* c = report.messages[i]; *c; c++)
            if (static_cast<unsigned char>(*c) < 0x20 || *c == 0x7F) fail("a control byte in a message");
    if (report.data_digits > report.data_chars) fail("more digits than characters");
    for (int i = 1; i < report.later_layers && i < LevelReport::MAX_LAYERS; i++)
        if (report.later[i].ordinal <= report.later[i - 1].ordinal) fail("later layers out of order");
    logged.clear();
    Map m(file);
    if (logged.size() != static_cast<std::size_t>(report.message_count)) fail("the map logged other lines");
    for (std::size_t i = 0; i < logged.size(); i++)
        if (logged[i] != report.messages[i]) fail("the map logged other lines");
    if (m.error) {
        if (m.data) fail("refused map holds a grid");
        // A compressed layer refused only for its stream: the stream must
        // indeed not decompress.
        if (const std::size_t declared = cells_declared(input, size)) {
            std::vector<uint8_t> bytes;
            if (expected_bytes(input, size, declared * 4, bytes) == Verdict::Valid)
                fail("refused a stream that decompresses");
        }
        filebuf_deinit();
        return 0;
    }
    const std::size_t cells = static_cast<std::size_t>(m.width) * m.height;
    if (!m.data) fail("loaded map without a grid");
    if (cells < 1 || cells > 16 * 1024 * 1024) fail("loaded grid size out of range");

    if (report.data_cells > cells) fail("the data filled more cells than the grid has");
    for (std::size_t i = report.data_cells + 1; i < cells; i++)
        if (m.data[i] != 0) fail("a cell past what the data filled");

    std::vector<uint8_t> want;
    std::size_t filled = SIZE_MAX; // bytes, when the text decoded cleanly
    const Verdict verdict = expected_bytes(input, size, cells * 4, want, &filled);
    if (verdict == Verdict::Valid && filled != SIZE_MAX && report.data_cells != filled / 4)
        fail("the report miscounts the cells the data filled");
    if (verdict == Verdict::Invalid) fail("loaded a stream that does not decompress");
    if (verdict == Verdict::Unknown) {
        filebuf_deinit();
        return 0;
    }
    const int w = static_cast<int>(m.width);
    const int h = static_cast<int>(m.height);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            std::size_t i = (static_cast<std::size_t>(y) * m.width + x) * 4;
            uint32_t cell = want[i] | want[i + 1] << 8 | want[i + 2] << 16 | static_cast<uint32_t>(want[i + 3]) << 24;
            if (m.get(x, y) != static_cast<int32_t>(cell)) fail("cell differs from the decoded text");
        }
    }
    const int edges[][2] = {{-1, 0}, {0, -1}, {w, 0}, {0, h}, {w, h - 1}, {w - 1, h}, {-16, -16}};
    for (const auto& e : edges)
        if (&m.get(e[0], e[1]) != &m.outside) fail("outside position inside the grid");
    if (&m.get_px(-15, -15) != m.data) fail("pixels -15..-1 are not in cell 0");

    int32_t* before = m.data;
    int32_t first = m.data[0];
    Map& self = m;
    m = self;
    if (m.data != before || m.data[0] != first || static_cast<std::size_t>(m.width) * m.height != cells)
        fail("self-assignment changed the map");
    filebuf_deinit();
    return 0;
}
