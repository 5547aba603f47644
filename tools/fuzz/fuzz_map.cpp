// Feeds arbitrary bytes to the map loader as a level file and checks what a
// loaded or refused map promises: a refused map holds no grid; a loaded one
// holds width x height cells, exactly the "data" text decoded in one go and
// cut to the grid, with every position outside it answering `outside`.
#include <SDL.h>
#include <cjson/cJSON.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

#include "Map.hpp"
#include "base64.hpp"
#include "filebuf.hpp"

namespace {

void quiet(void*, int, SDL_LogPriority, const char*) {}

void fail(const char* what) {
    std::fprintf(stderr, "fuzz_map: %s\n", what);
    std::abort(); // how a harness reports a finding
}

const std::string& scratch_path() {
    // One file per process, so parallel fuzzers never read each other's input.
    static const std::string path = "/tmp/prollo-fuzz-map-" + std::to_string(getpid()) + ".tmj";
    return path;
}

// The bytes the grid should hold: the layer's text decoded with room for all
// of it (3 bytes per group, one more for a partial last group), then cut or
// zero-padded to the grid.
std::vector<uint8_t> expected_bytes(const uint8_t* input, std::size_t size, std::size_t room) {
    std::vector<uint8_t> bytes(room, 0);
    cJSON* root = cJSON_ParseWithLength(reinterpret_cast<const char*>(input), size);
    cJSON* layer = cJSON_GetArrayItem(cJSON_GetObjectItem(root, "layers"), 0);
    cJSON* text = cJSON_GetObjectItem(layer, "data");
    if (!cJSON_IsString(text)) fail("loaded without a 'data' string");
    std::size_t len = std::strlen(text->valuestring);
    std::vector<uint8_t> all(3 * (len / 4) + 1, 0);
    b64tobin(all.data(), text->valuestring);
    std::memcpy(bytes.data(), all.data(), all.size() < room ? all.size() : room);
    cJSON_Delete(root);
    return bytes;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, std::size_t size) {
    static bool ready = false;
    if (!ready) {
        SDL_LogSetOutputFunction(quiet, nullptr); // one refusal per input is noise here
        ready = true;
    }
    FILE* f = std::fopen(scratch_path().c_str(), "wb");
    if (!f) fail("cannot write the scratch file");
    if (size && std::fwrite(input, size, 1, f) != 1) fail("cannot write the scratch file");
    std::fclose(f);

    Map m(scratch_path().c_str());
    // Read whole by now; gone at once, as libFuzzer may end the process
    // without running exit handlers.
    std::remove(scratch_path().c_str());
    if (m.error) {
        if (m.data) fail("refused map holds a grid");
        filebuf_deinit();
        return 0;
    }
    const std::size_t cells = static_cast<std::size_t>(m.width) * m.height;
    if (!m.data) fail("loaded map without a grid");
    if (cells < 1 || cells > 16 * 1024 * 1024) fail("loaded grid size out of range");

    const std::vector<uint8_t> want = expected_bytes(input, size, cells * 4);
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
