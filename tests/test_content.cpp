// The shipped resources as the game meets them: images SDL can read at the
// sizes the code assumes, short clean sounds, a font for every printable
// character, and a pack of levels that keep the player inside them.
#include <SDL.h>
#include <cjson/cJSON.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Map.hpp"
#include "filebuf.hpp"
#include "font_layout.hpp"
#include "plim_testing.h"
#include "support.hpp"

using testing_support::exe_dir;

namespace {

struct Rgba {
    int r, g, b, a;
};

// Pixel (x, y) of a surface converted to one known byte order.
Rgba pixel(SDL_Surface* s, int x, int y) {
    const Uint8* p = static_cast<const Uint8*>(s->pixels) + y * s->pitch + x * 4;
    return {p[0], p[1], p[2], p[3]};
}

// An image file as RGBA32, or null.
SDL_Surface* load_rgba(const std::string& path) {
    SDL_Surface* raw = SDL_LoadBMP(path.c_str());
    if (!raw) return nullptr;
    SDL_Surface* s = SDL_ConvertSurfaceFormat(raw, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(raw);
    return s;
}

struct PackLevel {
    std::string name, map; // map relative to res/
};

// The shipped pack's name and levels; a fault is a test failure.
std::pair<std::string, std::vector<PackLevel>> shipped_pack() {
    std::pair<std::string, std::vector<PackLevel>> pack;
    const std::string path = exe_dir() + "res/pack.json";
    SDL_RWops* rw = SDL_RWFromFile(path.c_str(), "rb");
    EXPECT_NE(rw, nullptr) << path;
    if (!rw) return pack;
    std::string text(static_cast<size_t>(SDL_RWsize(rw)), '\0');
    const size_t got = SDL_RWread(rw, &text[0], 1, text.size());
    SDL_RWclose(rw);
    EXPECT_EQ(got, text.size());
    cJSON* root = cJSON_Parse(text.c_str());
    EXPECT_NE(root, nullptr) << "res/pack.json is not JSON";
    const cJSON* name = cJSON_GetObjectItemCaseSensitive(root, "name");
    const cJSON* levels = cJSON_GetObjectItemCaseSensitive(root, "levels");
    EXPECT_TRUE(cJSON_IsString(name)) << "the pack has a name";
    EXPECT_TRUE(cJSON_IsArray(levels)) << "the pack has levels";
    if (cJSON_IsString(name)) pack.first = name->valuestring;
    const cJSON* level = nullptr;
    cJSON_ArrayForEach(level, levels) {
        const cJSON* n = cJSON_GetObjectItemCaseSensitive(level, "name");
        const cJSON* m = cJSON_GetObjectItemCaseSensitive(level, "map");
        EXPECT_TRUE(cJSON_IsString(n) && cJSON_IsString(m)) << "level " << pack.second.size() + 1;
        if (cJSON_IsString(n) && cJSON_IsString(m)) pack.second.push_back({n->valuestring, m->valuestring});
    }
    cJSON_Delete(root);
    return pack;
}

}  // namespace

TEST(Content, ImagesLoadAtTheirSizes) {
    // Points to probe: a transparent spot and an opaque one per image.
    struct Case {
        const char* path;
        int w, h;
        int clear_x, clear_y;  // -1: the image has no transparent pixel
        int solid_x, solid_y;
    };
    const Case cases[] = {
        {"res/tset.bmp", 160, 64, 150, 60, 1, 1},  // tile 39 is blank, tile 0 is brick
        {"res/player.bmp", 8, 8, 0, 0, 4, 2},
        {"res/missing.bmp", 16, 16, -1, -1, 0, 0},
    };
    for (const Case& c : cases) {
        SDL_Surface* raw = SDL_LoadBMP((exe_dir() + c.path).c_str());
        ASSERT_NE(raw, nullptr) << c.path << ": " << SDL_GetError();
        SDL_Surface* s = SDL_ConvertSurfaceFormat(raw, SDL_PIXELFORMAT_RGBA32, 0);
        SDL_FreeSurface(raw);
        ASSERT_NE(s, nullptr) << c.path;
        EXPECT_EQ(s->w, c.w) << c.path;
        EXPECT_EQ(s->h, c.h) << c.path;
        if (c.clear_x >= 0) {
            EXPECT_EQ(pixel(s, c.clear_x, c.clear_y).a, 0) << c.path << " background";
        }
        EXPECT_EQ(pixel(s, c.solid_x, c.solid_y).a, 255) << c.path;
        SDL_FreeSurface(s);
    }
}

TEST(Content, FontDrawsEveryPrintableCharacterInItsCell) {
    SDL_Surface* s = load_rgba(exe_dir() + CFG_FONT_IMAGE);
    ASSERT_NE(s, nullptr) << SDL_GetError();
    ASSERT_EQ(s->w, CFG_FONT_COLUMNS * CFG_FONT_CELL_W);
    ASSERT_EQ(s->h, CFG_FONT_ROWS * CFG_FONT_CELL_H);
    ASSERT_GE(CFG_FONT_COLUMNS * CFG_FONT_ROWS, CFG_FONT_LAST - CFG_FONT_FIRST + 1);
    std::vector<std::string> shapes;
    for (int c = CFG_FONT_FIRST; c <= CFG_FONT_LAST; c++) {
        const int i = c - CFG_FONT_FIRST;
        const int ox = i % CFG_FONT_COLUMNS * CFG_FONT_CELL_W, oy = i / CFG_FONT_COLUMNS * CFG_FONT_CELL_H;
        std::string shape;
        int lit = 0, below = 0;
        for (int y = 0; y < CFG_FONT_CELL_H; y++)
            for (int x = 0; x < CFG_FONT_CELL_W; x++) {
                const Rgba p = pixel(s, ox + x, oy + y);
                // White or clear: the drawing colour tints it, and nothing
                // half transparent fringes it when scaled.
                ASSERT_TRUE(p.a == 0 || (p.a == 255 && p.r == 255 && p.g == 255 && p.b == 255))
                    << "'" << (char)c << "' at " << x << ", " << y;
                if (p.a == 0) continue;
                lit++;
                below += y >= CFG_FONT_ASCENT;
                EXPECT_TRUE(x < CFG_FONT_GLYPH_W && y < CFG_FONT_GLYPH_H)
                    << "'" << (char)c << "' reaches outside its glyph at " << x << ", " << y;
                shape += std::to_string(x * CFG_FONT_CELL_H + y) + ",";
            }
        EXPECT_EQ(lit == 0, c == ' ') << "'" << (char)c << "' has " << lit << " pixels";
        if (c == ' ') continue;
        // Only these reach below the baseline.
        EXPECT_EQ(below > 0, std::strchr("gjpqy,;", c) != nullptr) << "'" << (char)c << "'";
        for (size_t k = 0; k < shapes.size(); k++)
            EXPECT_NE(shapes[k], shape) << "'" << (char)c << "' is drawn as '" << (char)(CFG_FONT_FIRST + 1 + k)
                                        << "'";
        shapes.push_back(shape);
    }
    SDL_FreeSurface(s);
}

class ContentFramework : public testing_support::FrameworkStarted {};

TEST_F(ContentFramework, FontLoadsThroughTheFramework) {
    const int id = PLIM_ImageLoad(CFG_FONT_IMAGE);
    ASSERT_GE(id, 0);
    const PLIM_TestingImage image = plim_testing_image(id);
    EXPECT_EQ(image.width, CFG_FONT_COLUMNS * CFG_FONT_CELL_W);
    EXPECT_EQ(image.height, CFG_FONT_ROWS * CFG_FONT_CELL_H);
}

TEST(Content, PackHoldsSixOrMoreLevelsFromShortToLong) {
    const auto pack = shipped_pack();
    const std::vector<PackLevel>& levels = pack.second;
    EXPECT_FALSE(pack.first.empty()) << "the pack's name";
    ASSERT_GE(levels.size(), 6u);
    EXPECT_LE(levels.size(), 100u);
    std::set<std::string> names, maps;
    std::vector<uint32_t> heights;
    for (const PackLevel& l : levels) {
        EXPECT_FALSE(l.name.empty());
        EXPECT_TRUE(names.insert(l.name).second) << "two levels are called " << l.name;
        EXPECT_TRUE(maps.insert(l.map).second) << l.map << " is in the pack twice";
        // Inside the pack's folder, as a plain relative path to a plain file.
        EXPECT_FALSE(l.map.empty() || l.map[0] == '/' || l.map.find("..") != std::string::npos ||
                     l.map.find('\\') != std::string::npos)
            << l.map;
        struct stat st;
        const std::string path = exe_dir() + "res/" + l.map;
        ASSERT_EQ(lstat(path.c_str(), &st), 0) << path;
        EXPECT_TRUE(S_ISREG(st.st_mode)) << path;
        Map map(path.c_str());
        ASSERT_FALSE(map.error) << l.map;
        EXPECT_EQ(map.width, 16u) << l.map;
        heights.push_back(map.height);
    }
    filebuf_deinit();
    EXPECT_EQ(maps.count("map.tmj"), 1u) << "the level the game plays without options is in the pack";
    EXPECT_LE(heights.front(), 24u) << "the first level is a short climb";
    EXPECT_GE(heights.back(), 192u) << "the last level is a long one";
}

TEST(Content, PlayerIsLightEnoughToTint) {
    // Trails multiply the sprite by their colour: a dark sprite would hide it.
    SDL_Surface* raw = SDL_LoadBMP((exe_dir() + "res/player.bmp").c_str());
    ASSERT_NE(raw, nullptr) << SDL_GetError();
    SDL_Surface* s = SDL_ConvertSurfaceFormat(raw, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(raw);
    ASSERT_NE(s, nullptr);
    long sum = 0, opaque = 0, dark = 0;
    for (int y = 0; y < s->h; y++)
        for (int x = 0; x < s->w; x++) {
            Rgba p = pixel(s, x, y);
            if (p.a == 0) continue;
            opaque++;
            sum += (p.r + p.g + p.b) / 3;
            dark += (p.r + p.g + p.b) / 3 < 64;
        }
    SDL_FreeSurface(s);
    ASSERT_GT(opaque, 0);
    EXPECT_GE(sum / opaque, 180) << "mean brightness of the sprite";
    // The eye shows the spin; it must be there, and small.
    EXPECT_GE(dark, 1);
    EXPECT_LE(dark, 6);
}

TEST(Content, SoundsAreShortCleanAndNormalised) {
    for (const char* name : {"res/shot.wav", "res/charge.wav", "res/bounce.wav"}) {
        SDL_AudioSpec have;
        Uint8* buf = nullptr;
        Uint32 len = 0;
        ASSERT_NE(SDL_LoadWAV((exe_dir() + name).c_str(), &have, &buf, &len), nullptr)
            << name << ": " << SDL_GetError();
        EXPECT_EQ(have.format, AUDIO_S16LSB) << name;
        EXPECT_EQ(have.channels, 1) << name;
        EXPECT_EQ(have.freq, 44100) << name;
        const Sint16* s = reinterpret_cast<const Sint16*>(buf);
        const Uint32 n = len / 2;
        EXPECT_GT(n, 44100u / 20) << name << " is shorter than 50 ms";
        EXPECT_LT(n, 44100u / 2) << name << " is longer than 0.5 s";
        int peak = 0;
        for (Uint32 i = 0; i < n; i++) peak = std::max(peak, std::abs((int)s[i]));
        // Faded in and out, so neither end clicks; loud but never clipped.
        EXPECT_LE(std::abs((int)s[0]), 16) << name << " first sample";
        EXPECT_LE(std::abs((int)s[n - 1]), 16) << name << " last sample";
        EXPECT_GE(peak, 26000) << name;
        EXPECT_LT(peak, 32767) << name;
        SDL_FreeWAV(buf);
    }
}

// Walls, floor, one spawn near the bottom, a way out, decoration on brick:
// every map of the pack, and res/map.tmj at the size it has always had.
static void expect_level_keeps_the_player_inside(const std::string& name) {
    SCOPED_TRACE(name);
    Map map((exe_dir() + "res/" + name).c_str());
    ASSERT_FALSE(map.error);
    ASSERT_EQ(map.width, 16u);
    if (name == "map.tmj") {
        ASSERT_EQ(map.height, 64u);
    }
    const int w = (int)map.width, h = (int)map.height;
    int spawns = 0, spawn_row = -1, open_top = 0;
    std::set<int> values;
    for (int y = 0; y < h; y++) {
        EXPECT_EQ(map.get(0, y), 1) << "left wall, row " << y;
        EXPECT_EQ(map.get(w - 1, y), 1) << "right wall, row " << y;
        for (int x = 0; x < w; x++) {
            const int v = map.get(x, y);
            values.insert(v);
            if (v == 31) spawns++, spawn_row = y;
            if (y == 0 && v != 1) open_top++;
            if (y == h - 1) {
                EXPECT_EQ(v, 1) << "floor, column " << x;
            }
            // Grass and crystals grow on brick: a loose one is an editing slip.
            if (v == 11 || v == 21) {
                EXPECT_EQ(map.get(x, y + 1), 1) << "under decoration at " << x << ", " << y;
            }
        }
    }
    EXPECT_EQ(spawns, 1);
    EXPECT_GE(spawn_row, h - 8) << "the climb starts near the bottom";
    EXPECT_GE(open_top, 1) << "no way out through the top row";
    EXPECT_EQ(values, (std::set<int>{0, 1, 11, 21, 31})) << "empty, brick, grass, crystal, spawn";
    filebuf_deinit();
}

TEST(Content, LevelKeepsThePlayerInside) {
    expect_level_keeps_the_player_inside("map.tmj");
    for (const PackLevel& l : shipped_pack().second) expect_level_keeps_the_player_inside(l.map);
}
