// The shipped resources as the game meets them: images SDL can read at the
// sizes the code assumes, short clean sounds, and a level that keeps the
// player inside it.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>

#include "Map.hpp"
#include "filebuf.hpp"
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

TEST(Content, LevelKeepsThePlayerInside) {
    Map map((exe_dir() + "res/map.tmj").c_str());
    ASSERT_FALSE(map.error);
    ASSERT_EQ(map.width, 16u);
    ASSERT_EQ(map.height, 64u);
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
