// Small worlds for the game and entity tests: a level written as rows of
// characters, the images and sounds the game loads (made on the fly beside
// the test executable), and reads of what got drawn and what is playing.
#pragma once

#include <SDL.h>
#include <SDL_mixer.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <unistd.h>

#include "Game.hpp"
#include "Map.hpp"
#include "levels.hpp"
#include "plim_testing.h"
#include "support.hpp"

namespace world {

// One string per row: '.' empty, '#' solid, '@' player spawn.
// Written as res/map.tmj under the current directory.
inline void write_map(const std::vector<std::string>& rows) {
    std::vector<int32_t> cells;
    for (const std::string& row : rows)
        for (char c : row) cells.push_back(c == '#' ? CELL_SOLID : c == '@' ? CELL_SPAWN : CELL_EMPTY);
    const uint32_t width = rows.empty() ? 0 : static_cast<uint32_t>(rows[0].size());
    testing_support::write_file("res/map.tmj",
                                testing_support::map_json(cells, width, static_cast<uint32_t>(rows.size())));
}

using testing_support::put_le16;
using testing_support::put_le32;

// Silence, 8-bit mono at 22050 Hz: long enough to still be playing when a
// test looks, however slow the sanitizers make the updates.
inline std::string wav_silence(int ms) {
    const uint32_t n = 22050u * ms / 1000u;
    return testing_support::wav_mono(22050, 8, std::string(n, static_cast<char>(0x80)));
}

// A plain white 24-bit BMP, so that a drawn sprite shows its tint exactly.
inline std::string bmp_white(int w, int h) {
    const uint32_t row = (3u * w + 3u) & ~3u;
    std::string s = "BM";
    put_le32(s, 54 + row * h);
    put_le32(s, 0);
    put_le32(s, 54);
    put_le32(s, 40);
    put_le32(s, w);
    put_le32(s, h);
    put_le16(s, 1);
    put_le16(s, 24);
    put_le32(s, 0); // no compression
    put_le32(s, row * h);
    put_le32(s, 2835);
    put_le32(s, 2835);
    put_le32(s, 0);
    put_le32(s, 0);
    s += std::string(row * h, static_cast<char>(0xFF));
    return s;
}

// Several cases of one executable run at once and share its directory:
// each file appears whole or not at all.
inline void put_file(const std::string& path, const std::string& bytes) {
    std::string tmp = path + ".tmp" + std::to_string(getpid());
    testing_support::write_file(tmp, bytes);
    if (std::rename(tmp.c_str(), path.c_str()) != 0) ADD_FAILURE() << "rename " << tmp;
}

struct Assets {
    bool shot = true, charge = true, bounce = true, tset = false;
};

// The images and sounds beside the executable, where the framework looks.
// Each test executable that calls this has a directory of its own.
inline void install_assets(Assets a = Assets()) {
    const std::string res = testing_support::exe_dir() + "res/";
    if (a.shot) put_file(res + "shot.wav", wav_silence(3000));
    if (a.charge) put_file(res + "charge.wav", wav_silence(3100));
    if (a.bounce) put_file(res + "bounce.wav", wav_silence(3200));
    if (a.tset) put_file(res + "tset.bmp", bmp_white(160, 16));
    put_file(res + "player.bmp", bmp_white(8, 8));
    put_file(res + "missing.bmp", bmp_white(16, 16));
}

// Channels now playing the chunk of a loaded sound id.
inline int playing(int sound) {
    Mix_Chunk* chunk = plim_testing_sound(sound);
    if (!chunk) return 0;
    int count = 0;
    const int channels = Mix_AllocateChannels(-1);
    for (int c = 0; c < channels; c++)
        if (Mix_Playing(c) && Mix_GetChunk(c) == chunk) count++;
    return count;
}

// 0xRRGGBB of a pixel of the render target now drawn into (the virtual
// display between PLIM_DrawBegin and PLIM_DrawEnd); 0xFF000000 off screen.
inline uint32_t pixel(int x, int y) {
    if (x < 0 || y < 0 || x >= 256 || y >= 256) return 0xFF000000u;
    SDL_Rect r = {x, y, 1, 1};
    uint32_t v = 0;
    if (SDL_RenderReadPixels(plim_testing_renderer(), &r, SDL_PIXELFORMAT_RGB888, &v, 4) != 0) return 0xFF000000u;
    return v & 0xFFFFFFu;
}

// A game started on a level drawn as rows, with the log captured and a
// scratch working directory; the assets are installed once per program.
class GameFixture : public ::testing::Test {
protected:
    static void SetUpTestSuite() { install_assets(); }

    void start(const std::vector<std::string>& rows) {
        write_map(rows);
        ASSERT_EQ(game.init(), 0) << log.joined();
    }

    testing_support::LogCapture log;
    testing_support::ScratchDir dir;
    Game game;
};

inline uint32_t rgb(int r, int g, int b) {
    return (static_cast<uint32_t>(r) << 16) | (static_cast<uint32_t>(g) << 8) | static_cast<uint32_t>(b);
}

inline std::string hex(uint32_t v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "#%06X", v);
    return buf;
}

}  // namespace world
