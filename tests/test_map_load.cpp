// Loading the level file: every refusal with its message, the grids that
// load, queries at the edges, copies and reloads.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Entity.hpp"
#include "Game.hpp"
#include "Map.hpp"
#include "base64.hpp"
#include "filebuf.hpp"
#include "map_support.hpp"
#include "support.hpp"

using testing_support::LogCapture;
using testing_support::ScratchDir;
using testing_support::write_file;

using map_support::cells_of;
using map_support::encode_cells;
using map_support::layer;

namespace {

// 01 00 00 00 1F 00 00 00: the cells 1 and 31.
const char* const ONE_SPAWN = "\"data\": \"AQAAAB8AAAA=\"";

} // namespace

TEST(MapLoad, RefusesEachFaultWithItsMessage) {
    const struct {
        const char* what;
        const char* text; // null: no file at all
        const char* message;
        const char* fix = nullptr; // the second line, naming the setting to change
    } rows[] = {
        {"missing file", nullptr, "filebuf_read failed"},
        {"empty file", "", "filebuf_read failed"},
        {"bad JSON: the rest of its line, then where",
         "{\"layers\": nope,\n\"x\": 1}",
         "nope,", "map.tmj: not valid JSON at line 1, column 12, after '{\"layers\": '"},
        {"root is an array", "[1]", "no 'layers' array of length > 0 in root object"},
        {"no layers", "{\"width\": 2}", "no 'layers' array of length > 0 in root object"},
        {"layers an object", "{\"layers\": {\"width\": 2}}", "no 'layers' array of length > 0 in root object"},
        {"layers empty", "{\"layers\": []}", "no 'layers' array of length > 0 in root object"},
        {"layers[0] an array", "{\"layers\": [[1, 2]]}", "first element of 'layers' ain't no dict"},
        {"layers[0] a number", "{\"layers\": [3, {}]}", "first element of 'layers' ain't no dict"},
        {"no width", "{\"layers\": [{\"height\": 1, \"data\": \"\"}]}", "no 'width' element in layer"},
        {"width a string", "{\"layers\": [{\"width\": \"2\", \"height\": 1, \"data\": \"\"}]}", "no 'width' element in layer"},
        {"no height", "{\"layers\": [{\"width\": 2, \"data\": \"\"}]}", "no 'height' element in layer"},
        {"height null", "{\"layers\": [{\"width\": 2, \"height\": null, \"data\": \"\"}]}", "no 'height' element in layer"},
        {"no data", "{\"layers\": [{\"width\": 2, \"height\": 1}]}", "no 'data' element in layer"},
        {"data an array", "{\"layers\": [{\"width\": 2, \"height\": 1, \"data\": [1, 31]}]}", "no 'data' element in layer",
         "the layer is saved as a list of numbers (Tile Layer Format CSV or XML): in Tiled, open Map > Map "
         "Properties and set Tile Layer Format to Base64 (uncompressed)"},
        {"zero width", "{\"layers\": [{\"width\": 0, \"height\": 1, \"data\": \"\"}]}",
         "map size 0 x 1 is out of range (1..16777216 cells)"},
        {"width 0.5 truncates to 0", "{\"layers\": [{\"width\": 0.5, \"height\": 1, \"data\": \"\"}]}",
         "map size 0 x 1 is out of range (1..16777216 cells)"},
        {"negative height", "{\"layers\": [{\"width\": 2, \"height\": -3, \"data\": \"\"}]}",
         "map size 2 x -3 is out of range (1..16777216 cells)"},
        {"both negative: a positive product", "{\"layers\": [{\"width\": -1, \"height\": -1, \"data\": \"\"}]}",
         "map size -1 x -1 is out of range (1..16777216 cells)"},
        {"one cell past the cap", "{\"layers\": [{\"width\": 4097, \"height\": 4096, \"data\": \"\"}]}",
         "map size 4097 x 4096 is out of range (1..16777216 cells)"},
        {"product wraps to 0 in 32 bits", "{\"layers\": [{\"width\": 65536, \"height\": 65536, \"data\": \"\"}]}",
         "map size 65536 x 65536 is out of range (1..16777216 cells)"},
        {"saturated width", "{\"layers\": [{\"width\": 1e12, \"height\": 1, \"data\": \"\"}]}",
         "map size 2147483647 x 1 is out of range (1..16777216 cells)"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        ScratchDir dir;
        if (row.text) write_file("map.tmj", row.text);
        LogCapture log;
        testing::internal::CaptureStderr(); // the reader's own perror line
        Map m("map.tmj");
        testing::internal::GetCapturedStderr();
        EXPECT_TRUE(m.error);
        EXPECT_EQ(m.data, nullptr);
        EXPECT_EQ(m.width, 0u);
        EXPECT_EQ(m.height, 0u);
        std::vector<std::string> want{row.message};
        if (row.fix) want.push_back(row.fix);
        EXPECT_EQ(log.lines(), want);
        EXPECT_EQ(&m.get(0, 0), &m.outside);
        filebuf_deinit();
    }
}

TEST(MapLoad, LoadsTheseGrids) {
    const std::string bom = "\xEF\xBB\xBF";
    const struct {
        const char* what;
        std::string text;
        uint32_t width, height;
        std::vector<int32_t> cells;
    } rows[] = {
        {"2 x 1", layer(std::string("\"width\": 2, \"height\": 1, ") + ONE_SPAWN), 2, 1, {1, 31}},
        {"keys in capitals", "{\"LAYERS\": [{\"WIDTH\": 2, \"Height\": 1, \"DATA\": \"AQAAAB8AAAA=\"}]}", 2, 1, {1, 31}},
        {"an empty compression is plain base64",
         layer(std::string("\"width\": 2, \"height\": 1, \"compression\": \"\", ") + ONE_SPAWN), 2, 1, {1, 31}},
        {"a null compression is plain base64",
         layer(std::string("\"width\": 2, \"height\": 1, \"compression\": null, ") + ONE_SPAWN), 2, 1, {1, 31}},
        {"width 16.9 is 16", layer("\"width\": 16.9, \"height\": 1, \"data\": \"\""), 16, 1, std::vector<int32_t>(16, 0)},
        {"4 bytes for a 2 x 2 grid", layer("\"width\": 2, \"height\": 2, \"data\": \"KgAAAA==\""), 2, 2, {42, 0, 0, 0}},
        {"little-endian, signed, partial last cell",
         layer("\"width\": 3, \"height\": 1, \"data\": \"eFY0Ev////8FBg==\""), 3, 1, {0x12345678, -1, 0x0605}},
        {"text after a pad is ignored, however long",
         layer("\"width\": 2, \"height\": 2, \"data\": \"KgAAAA==" + std::string(4000, 'B') + "\""), 2, 2, {42, 0, 0, 0}},
        {"malformed text keeps what came before",
         layer("\"width\": 2, \"height\": 1, \"data\": \"AQAAAB-A\""), 2, 1, {1, 0}},
        {"a line break ends the text", layer("\"width\": 2, \"height\": 1, \"data\": \"AQAA\\nAB8AAAA=\""), 2, 1, {1, 0}},
        {"leading byte-order mark", bom + layer(std::string("\"width\": 2, \"height\": 1, ") + ONE_SPAWN), 2, 1, {1, 31}},
        {"data longer than the grid", layer(std::string("\"width\": 1, \"height\": 1, ") + ONE_SPAWN), 1, 1, {1}},
        {"later layers and trailing text ignored",
         "{\"layers\": [{\"width\": 2, \"height\": 1, \"data\": \"AQAAAB8AAAA=\"}, 7]} trailing ]]", 2, 1, {1, 31}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        ScratchDir dir;
        write_file("map.tmj", row.text);
        LogCapture log;
        Map m("map.tmj");
        EXPECT_FALSE(m.error);
        EXPECT_EQ(log.lines(), std::vector<std::string>{}) << log.joined();
        EXPECT_EQ(m.width, row.width);
        EXPECT_EQ(m.height, row.height);
        EXPECT_EQ(m.outside, 0);
        EXPECT_EQ(cells_of(m), row.cells);
        filebuf_deinit();
    }
}

// Long texts are decoded piecewise; nothing may shift or be lost at the seams,
// and a grid smaller than the text takes only its own cells.
TEST(MapLoad, LongDataFillsExactlyTheGrid) {
    std::vector<int32_t> cells(5000);
    for (std::size_t i = 0; i < cells.size(); ++i) cells[i] = static_cast<int32_t>(i * 2654435761u);
    const std::string text = encode_cells(cells);
    ASSERT_GT(text.size(), 20000u);
    const struct {
        uint32_t width, height;
    } grids[] = {{100, 50}, {37, 41}, {1, 1}, {5001, 1}};
    for (const auto& g : grids) {
        SCOPED_TRACE(std::to_string(g.width) + " x " + std::to_string(g.height));
        ScratchDir dir;
        write_file("map.tmj", layer("\"width\": " + std::to_string(g.width) + ", \"height\": " +
                                    std::to_string(g.height) + ", \"data\": \"" + text + "\""));
        Map m("map.tmj");
        ASSERT_FALSE(m.error);
        std::vector<int32_t> want(cells.begin(), cells.begin() + std::min<std::size_t>(cells.size(), g.width * g.height));
        want.resize(g.width * g.height, 0);
        EXPECT_EQ(cells_of(m), want);
        filebuf_deinit();
    }
}

TEST(MapLoad, LargestGridLoads) {
    ScratchDir dir;
    write_file("map.tmj", layer("\"width\": 4096, \"height\": 4096, \"data\": \"AQAAAA==\""));
    Map m("map.tmj");
    ASSERT_FALSE(m.error);
    EXPECT_EQ(m.get(0, 0), 1);
    EXPECT_EQ(m.get(4095, 4095), 0);
    EXPECT_EQ(&m.get(4096, 0), &m.outside);
    filebuf_deinit();
}

TEST(MapQuery, EdgesAndPixels) {
    ScratchDir dir;
    // 2 x 3, cells 10 + index
    write_file("map.tmj", layer("\"width\": 2, \"height\": 3, \"data\": \"" +
                                encode_cells({10, 11, 12, 13, 14, 15}) + "\""));
    Map m("map.tmj");
    ASSERT_FALSE(m.error);
    const Map& cm = m;
    const struct {
        int x, y;
        int cell; // -1: outside
    } tiles[] = {
        {0, 0, 10}, {1, 0, 11}, {0, 2, 14}, {1, 2, 15}, {2, 0, -1}, {0, 3, -1},
        {-1, 0, -1}, {0, -1, -1}, {-2147483647 - 1, 0, -1}, {2147483647, 2147483647, -1},
    };
    for (const auto& t : tiles) {
        SCOPED_TRACE("tile " + std::to_string(t.x) + "," + std::to_string(t.y));
        const int* want = t.cell < 0 ? &m.outside : &m.data[t.x + 2 * t.y];
        EXPECT_EQ(&m.get(t.x, t.y), want);
        EXPECT_EQ(&cm.get(t.x, t.y), want);
    }
    const struct {
        int px, py;
        int cell;
    } pixels[] = {
        {-1, 0, 10}, {-15, -15, 10}, {-16, 0, -1}, {0, -16, -1}, {15, 15, 10},
        {16, 0, 11}, {31, 47, 15}, {32, 0, -1}, {0, 48, -1},
    };
    for (const auto& p : pixels) {
        SCOPED_TRACE("pixel " + std::to_string(p.px) + "," + std::to_string(p.py));
        int want = p.cell < 0 ? -1 : p.cell;
        m.outside = -1;
        EXPECT_EQ(m.get_px(p.px, p.py), want);
        EXPECT_EQ(cm.get_px(p.px, p.py), want);
    }
    m.get(-5, 99) = 7;
    EXPECT_EQ(m.get(2, 0), 7) << "a write through an outside position changes outside";
    filebuf_deinit();
}

TEST(MapCopy, DeepCopyTakesSizeAndCellsOnly) {
    ScratchDir dir;
    write_file("a.tmj", layer("\"width\": 3, \"height\": 1, \"data\": \"" + encode_cells({5, 6, 7}) + "\""));
    write_file("b.tmj", layer(std::string("\"width\": 2, \"height\": 1, ") + ONE_SPAWN));
    Map a("a.tmj");
    Map b("b.tmj");
    a.outside = 9;
    b = a;
    EXPECT_EQ(b.width, 3u);
    EXPECT_EQ(b.height, 1u);
    EXPECT_NE(b.data, a.data);
    EXPECT_EQ(b.outside, 0);
    a.get(0, 0) = 100;
    EXPECT_EQ(cells_of(b), (std::vector<int32_t>{5, 6, 7}));

    int32_t* before = b.data;
    Map& self = b;
    b = self;
    EXPECT_EQ(b.data, before);
    EXPECT_EQ(cells_of(b), (std::vector<int32_t>{5, 6, 7}));
    filebuf_deinit();
}

TEST(MapReload, PicksUpTheNewFileAndSurvivesABadOne) {
    ScratchDir dir;
    write_file("res/map.tmj", layer(std::string("\"width\": 2, \"height\": 1, ") + ONE_SPAWN));
    Map m("res/map.tmj");
    ASSERT_FALSE(m.error);
    m.outside = 4;

    write_file("res/map.tmj", layer("\"width\": 1, \"height\": 3, \"data\": \"" + encode_cells({3, 2, 1}) + "\""));
    m.update();
    EXPECT_EQ(m.width, 1u);
    EXPECT_EQ(m.height, 3u);
    EXPECT_EQ(cells_of(m), (std::vector<int32_t>{3, 2, 1}));

    write_file("res/map.tmj", "{\"layers\": [}");
    LogCapture log;
    m.update();
    EXPECT_EQ(log.lines(), (std::vector<std::string>{
                               "}", "res/map.tmj: not valid JSON at line 1, column 13, after '{\"layers\": ['"}));
    EXPECT_FALSE(m.error);
    EXPECT_EQ(m.outside, 4);
    EXPECT_EQ(m.width, 1u);
    EXPECT_EQ(m.height, 3u);
    EXPECT_EQ(cells_of(m), (std::vector<int32_t>{3, 2, 1}));
    filebuf_deinit();
}

TEST(MapSpawn, PlayerStandsInItsCellAndTheCameraOnIt) {
    ScratchDir dir;
    std::vector<int32_t> cells(4 * 6, 0);
    cells[2 + 4 * 5] = 31; // column 2, row 5
    write_file("map.tmj", layer("\"width\": 4, \"height\": 6, \"data\": \"" + encode_cells(cells) + "\""));
    Map m("map.tmj");
    ASSERT_FALSE(m.error);
    Game game;
    m.create_entities(game);
    ASSERT_NE(game.entities[0], nullptr);
    EXPECT_EQ(game.entities[0]->pos.x, 40.0);
    EXPECT_EQ(game.entities[0]->pos.y, 87.0);
    EXPECT_EQ(game.camera.pos.x, 40.0);
    EXPECT_EQ(game.camera.pos.y, 87.0);
    EXPECT_EQ(m.get(2, 5), 31) << "the spawn cell keeps its value";
    filebuf_deinit();
}

// One spawn more than the table holds: the refused player is released at
// once (LeakSanitizer reports it otherwise).
TEST(MapSpawn, PlayerTheFullTableRefusesIsReleased) {
    ScratchDir dir;
    const int spawns = Game::SLOTS + 1;
    write_file("map.tmj", layer("\"width\": " + std::to_string(spawns) + ", \"height\": 1, \"data\": \"" +
                                encode_cells(std::vector<int32_t>(spawns, 31)) + "\""));
    Map m("map.tmj");
    ASSERT_FALSE(m.error);
    Game game;
    LogCapture log;
    m.create_entities(game);
    EXPECT_EQ(log.lines(), std::vector<std::string>{"entities array is full"});
    EXPECT_NE(game.entities[Game::SLOTS - 1], nullptr);
    EXPECT_EQ(game.camera.pos.x, 16.0 * Game::SLOTS + 8) << "the camera still went to the last spawn";
    filebuf_deinit();
}
