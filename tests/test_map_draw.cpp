// The map's cell queries and its animated drawing, read back pixel by pixel
// from the virtual display. The tile sheet here paints every tile its own
// colour, so a drawn 16x16 block tells which tile went there.
#include "Camera.hpp"
#include "Entity.hpp"
#include "Game.hpp"
#include "Map.hpp"
#include "levels.hpp"
#include "plim_testing.h"
#include "support.hpp"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

using testing_support::exe_dir;
using testing_support::LogCapture;
using testing_support::ScratchDir;
using testing_support::write_file;

namespace {

const int kTiles = 40;  // 10 per row, 4 rows

uint32_t tile_color(int n) { return uint32_t(40 + 5 * n) << 16 | uint32_t(250 - 5 * n) << 8 | 100; }

// This executable has a folder of its own (prollo_add_gtest), so its
// res/tset.bmp is the sheet written here. Cases run in parallel and all
// write the same bytes; the rename keeps a reader from seeing half a file.
void write_sheet() {
    std::string res = exe_dir() + "res/";
    mkdir(res.c_str(), 0755);
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 160, 64, 32, SDL_PIXELFORMAT_ARGB8888);
    ASSERT_NE(s, nullptr);
    for (int n = 0; n < kTiles; n++) {
        SDL_Rect r = {16 * (n % 10), 16 * (n / 10), 16, 16};
        SDL_FillRect(s, &r, 0xFF000000 | tile_color(n));
    }
    std::string tmp = res + "tset." + std::to_string(getpid()) + ".bmp";
    ASSERT_EQ(SDL_SaveBMP(s, tmp.c_str()), 0) << SDL_GetError();
    SDL_FreeSurface(s);
    ASSERT_EQ(std::rename(tmp.c_str(), (res + "tset.bmp").c_str()), 0);
}

// A one-layer map file of the given cells, row by row.
void write_map(const std::string& path, int w, int h, const std::vector<int32_t>& cells) {
    write_file(path, testing_support::map_json(cells, uint32_t(w), uint32_t(h)));
}

std::vector<int32_t> cells_with(int w, int h, std::vector<std::pair<int, int32_t>> set) {
    std::vector<int32_t> cells(size_t(w) * h, 0);
    for (auto [i, v] : set) cells[size_t(i)] = v;
    return cells;
}

class MapDraw : public ::testing::Test {
protected:
    ScratchDir scratch;

    void SetUp() override {
        write_sheet();
        PLIM_Config c = {256, 256, 60, 16, "map", 0.0, false, 0, false, false, false};
        ASSERT_EQ(PLIM_Init(c), 0) << SDL_GetError();
    }
    void TearDown() override { PLIM_Quit(); }

    // Draws one frame at the given frame count into the virtual display and
    // leaves it there to be read. A red tint first: the map must reset it.
    void draw(const Map& m, uint64_t tick, const Camera& cam) {
        plim_testing_set_tick(tick);
        ASSERT_EQ(PLIM_DrawBegin(), 0);
        PLIM_DrawSetColor(1.0f, 0.0f, 0.0f);
        m.draw(cam);
    }

    // The tile whose colour fills the 16x16 block at display (x, y); -1 for
    // a black block, -2 for anything else (mixed or unknown colours).
    int tile_at(int x, int y) {
        uint32_t px[16 * 16];
        SDL_Rect r = {x, y, 16, 16};
        if (SDL_RenderReadPixels(plim_testing_renderer(), &r, SDL_PIXELFORMAT_RGB888, px, 16 * 4) != 0) {
            ADD_FAILURE() << SDL_GetError();
            return -3;
        }
        uint32_t first = px[0] & 0xFFFFFF;
        for (uint32_t p : px)
            if ((p & 0xFFFFFF) != first) return -2;
        if (first == 0) return -1;
        for (int n = 0; n < kTiles; n++)
            if (tile_color(n) == first) return n;
        return -2;
    }
};

TEST_F(MapDraw, AnimationAdvancesEveryFourFramesAsADiagonalWave) {
    // Solid cells at (3,2), its right neighbour (4,2) and the one below (3,3).
    const int w = 6, h = 5;
    write_map("map.tmj", w, h, cells_with(w, h, {{3 + w * 2, 1}, {4 + w * 2, 1}, {3 + w * 3, 1}}));
    Map m("map.tmj");
    ASSERT_FALSE(m.error);

    struct { uint64_t tick; double cam_y; int tile; } cases[] = {
        {0, 0.0, 9}, {3, 0.0, 9}, {4, 0.0, 0}, {8, 0.0, 1}, {36, 0.0, 8}, {40, 0.0, 9},
        {4, 150.0, 0},  // camera offset -22: the block moves up with it
    };
    for (const auto& c : cases) {
        Camera cam;
        cam.pos.y = c.cam_y;
        draw(m, c.tick, cam);
        const int y = 32 + cam.Y();
        SCOPED_TRACE("tick " + std::to_string(c.tick) + ", camera y " + std::to_string(cam.Y()));
        EXPECT_EQ(tile_at(48, y), c.tile);
        EXPECT_EQ(tile_at(64, y), (c.tile + 9) % 10) << "right neighbour one step behind";
        EXPECT_EQ(tile_at(48, y + 16), (c.tile + 9) % 10) << "lower neighbour one step behind";
        EXPECT_EQ(tile_at(32, y), -1) << "empty cell to the left";
        EXPECT_EQ(tile_at(48, y - 16), -1) << "empty cell above";
    }
}

TEST_F(MapDraw, OnlyValuesOneToTwentyNineAreDrawn) {
    // Row 0 at frame 0: column x is at step (1024 - x) % 10.
    const std::vector<int32_t> row = {29, 30, 31, 32, 2, 29, 0, 1000};
    const int expected[] = {32, -1, -1, -1, 1, 37, -1, -1};
    write_map("map.tmj", int(row.size()), 1, row);
    Map m("map.tmj");
    ASSERT_FALSE(m.error);
    LogCapture log;
    draw(m, 0, Camera());
    for (size_t x = 0; x < row.size(); x++)
        EXPECT_EQ(tile_at(16 * int(x), 0), expected[x]) << "cell value " << row[x];
    EXPECT_TRUE(log.lines().empty()) << log.joined();
}

TEST_F(MapDraw, FrameCountPastTwoToTheThirtyThreeWraps) {
    // tick / 4 = 2^31: the phase of (3,2) is -2147482629 (step -9) and that
    // of (5,2) -2147482631 (step -1), so value 11 shows tile 1 and value 1
    // asks for tile -1, which the tile drawing refuses.
    const int w = 6, h = 3;
    write_map("map.tmj", w, h, cells_with(w, h, {{3 + w * 2, 11}, {5 + w * 2, 1}}));
    Map m("map.tmj");
    ASSERT_FALSE(m.error);
    LogCapture log;
    draw(m, uint64_t(4) << 31, Camera());
    EXPECT_EQ(tile_at(48, 32), 1);
    EXPECT_EQ(tile_at(80, 32), -1);
    EXPECT_EQ(log.lines(), std::vector<std::string>{"tile is negative"});
}

TEST_F(MapDraw, CellValuesAtTheEdgesOfIntStayDefined) {
    // One cell in row 0. At frame 0 column 4 is at step 0 and column 5 at
    // step 9; at frame 2^33 column 5 is at step -9 (see the wrap case above).
    // Under the sanitizers a value whose tile sum leaves int stops the run.
    const uint64_t late = uint64_t(4) << 31;
    const int refused = -100, hidden = -101;
    struct { int32_t value; uint64_t tick; int column; int tile; } cases[] = {
        {INT32_MIN, 0, 4, refused},        // value - 1 alone leaves int
        {INT32_MIN, 0, 5, refused},
        {INT32_MIN, late, 5, refused},
        {INT32_MIN + 9, late, 5, refused},  // - 1 - 9 leaves int
        {INT32_MIN + 10, late, 5, refused}, // exactly INT_MIN
        {-9, 0, 5, refused},
        {-8, 0, 5, 0},                      // small negatives reach the sheet at high steps
        {-1, 0, 5, 7},
        {1, 0, 4, 0},
        {29, late, 5, 19},
        {30, 0, 5, hidden},
        {INT32_MAX - 1, 0, 5, hidden},
        {INT32_MAX, 0, 5, hidden},
        {INT32_MAX, late, 5, hidden},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "value " << c.value << " at column " << c.column << ", tick " << c.tick);
        write_map("map.tmj", 6, 1, cells_with(6, 1, {{c.column, c.value}}));
        Map m("map.tmj");
        ASSERT_FALSE(m.error);
        LogCapture log;
        draw(m, c.tick, Camera());
        if (c.tile == refused) {
            EXPECT_EQ(tile_at(16 * c.column, 0), -1);
            EXPECT_EQ(log.lines(), std::vector<std::string>{"tile is negative"});
        } else {
            EXPECT_EQ(tile_at(16 * c.column, 0), c.tile == hidden ? -1 : c.tile);
            EXPECT_TRUE(log.lines().empty()) << log.joined();
        }
    }
}

TEST_F(MapDraw, EachCellsRefusedTileIsLoggedOnceNotEveryFrame) {
    // Row 0 at frame 0: column x is at step (1024 - x) % 10. Row 1030 starts
    // at phase -6, so the brick there asks for tile -6, then -5 four frames
    // later. The -1 in column 5 shows tile 7 at step 9 and is refused from
    // step 0 on; refused or not, a cell is drawn whenever its tile is there.
    const int w = 6, h = 1031;
    write_map("map.tmj", w, h,
              cells_with(w, h, {{0, -20}, {1, -9}, {2, 5}, {3, INT32_MIN}, {5, -1}, {w * 1030, 1}}));
    Map m("map.tmj");
    ASSERT_FALSE(m.error);
    const int black = -1;
    struct { uint64_t tick; size_t lines; int tiles[6]; } frames[] = {
        {0, 4, {black, black, 6, black, black, 7}}, // (0, 0), (1, 0), (3, 0), and (0, 1030) off the display
        {0, 4, {black, black, 6, black, black, 7}}, // the same frame again says nothing new
        {4, 5, {black, black, 7, black, black, black}}, // (5, 0) at step 0 for the first time
        {8, 5, {black, black, 8, black, black, black}},
        {40, 5, {black, black, 6, black, black, 7}},
    };
    LogCapture log;
    for (const auto& f : frames) {
        SCOPED_TRACE("tick " + std::to_string(f.tick));
        draw(m, f.tick, Camera());
        for (int x = 0; x < w; x++) EXPECT_EQ(tile_at(16 * x, 0), f.tiles[x]) << "column " << x;
        EXPECT_EQ(log.lines(), std::vector<std::string>(f.lines, "tile is negative")) << log.joined();
    }

    // A reload brings other cells: their refusals are said again, once.
    Map fresh("map.tmj");
    m = fresh;
    log.clear();
    for (uint64_t tick : {0, 4}) draw(m, tick, Camera());
    EXPECT_EQ(log.lines(), std::vector<std::string>(5, "tile is negative")) << log.joined();
}

TEST(MapCells, OnlyOneIsSolidAndOnlyThirtyOneSpawnsAtEveryEdgeValue) {
    ScratchDir scratch;
    struct { int32_t value; bool solid; bool spawns; } cases[] = {
        {INT32_MIN, false, false}, {INT32_MIN + 1, false, false}, {-1, false, false}, {0, false, false},
        {1, true, false}, {2, false, false}, {31, false, true}, {32, false, false},
        {INT32_MAX - 1, false, false}, {INT32_MAX, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "value " << c.value);
        // The cell under an 8x8 box centred in the cell above it.
        write_map("map.tmj", 1, 2, {0, c.value});
        Game game;
        game.map = new Map("map.tmj");
        ASSERT_FALSE(game.map->error);
        Entity probe;
        probe.size = Vec2(8.0, 8.0);
        probe.pos = Vec2(8.0, 12.0);
        EXPECT_FALSE(probe.collide(game, 1)) << "the box itself is in the empty cell";
        EXPECT_EQ(probe.collide(game, 1, 0, 1), c.solid);
        // Asking for the value itself finds it, whatever its sign.
        EXPECT_TRUE(probe.collide(game, static_cast<unsigned int>(c.value), 0, 1));
        game.map->create_entities(game);
        int players = 0;
        for (Entity* e : game.entities) players += e != nullptr;
        EXPECT_EQ(players, c.spawns ? 1 : 0);
    }
}

TEST(MapQuery, CellsByTileAndByPixel) {
    ScratchDir scratch;
    const int w = 4, h = 3;
    std::vector<int32_t> cells;
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) cells.push_back(10 * y + x + 1);
    write_map("map.tmj", w, h, cells);
    Map m("map.tmj");
    ASSERT_FALSE(m.error);
    ASSERT_EQ(m.width, 4u);
    ASSERT_EQ(m.height, 3u);
    const Map& cm = m;
    const int out = -1;  // the cell is `outside`

    struct { int x, y, cx, cy; } tiles[] = {
        {0, 0, 0, 0}, {3, 2, 3, 2}, {3, 0, 3, 0}, {0, 2, 0, 2},
        {4, 0, out, 0}, {0, 3, out, 0}, {-1, 0, out, 0}, {0, -1, out, 0}, {-1, -1, out, 0},
        {INT32_MIN, 0, out, 0}, {0, INT32_MAX, out, 0}, {INT32_MAX, INT32_MAX, out, 0},
    };
    for (const auto& c : tiles) {
        const int* want = c.cx == out ? &m.outside : &m.data[c.cx + w * c.cy];
        EXPECT_EQ(&m.get(c.x, c.y), want) << "get(" << c.x << ", " << c.y << ")";
        EXPECT_EQ(&cm.get(c.x, c.y), want) << "const get(" << c.x << ", " << c.y << ")";
    }

    // Division truncates toward zero: -15..-1 still fall in column / row 0.
    struct { int px, py, cx, cy; } pixels[] = {
        {0, 0, 0, 0}, {-1, 0, 0, 0}, {-15, -15, 0, 0}, {15, 15, 0, 0}, {31, 47, 1, 2}, {63, 47, 3, 2}, {16, 15, 1, 0},
        {-16, 0, out, 0}, {0, -16, out, 0}, {64, 0, out, 0}, {0, 48, out, 0},
        {INT32_MIN, INT32_MIN, out, 0}, {INT32_MAX, 0, out, 0},
    };
    for (const auto& c : pixels) {
        const int* want = c.cx == out ? &m.outside : &m.data[c.cx + w * c.cy];
        EXPECT_EQ(&m.get_px(c.px, c.py), want) << "get_px(" << c.px << ", " << c.py << ")";
        EXPECT_EQ(&cm.get_px(c.px, c.py), want) << "const get_px(" << c.px << ", " << c.py << ")";
    }
    EXPECT_EQ(m.get(3, 2), 24);
    EXPECT_EQ(m.get_px(31, 47), 22);
    EXPECT_EQ(m.get(4, 0), 0);
}

TEST(MapQuery, WritingOutsideShowsInEveryOutsideQuery) {
    ScratchDir scratch;
    write_map("map.tmj", 2, 2, {1, 2, 3, 4});
    Map m("map.tmj");
    ASSERT_FALSE(m.error);
    m.get(-1, 5) = 7;
    const Map& cm = m;
    EXPECT_EQ(cm.get(2, 0), 7);
    EXPECT_EQ(cm.get(0, -1), 7);
    EXPECT_EQ(cm.get_px(-16, 0), 7);
    EXPECT_EQ(cm.get_px(0, 32), 7);
    for (int i = 0; i < 4; i++) EXPECT_EQ(m.data[i], i + 1) << "cell " << i << " untouched";
}

}  // namespace
