// Loading the level file: every refusal with its message, the grids that
// load, queries at the edges, copies and reloads.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Entity.hpp"
#include "Game.hpp"
#include "Map.hpp"
#include "filebuf.hpp"
#include "map_support.hpp"
#include "support.hpp"

using testing_support::cells_base64;
using testing_support::LogCapture;
using testing_support::ScratchDir;
using testing_support::write_file;

using map_support::cells_of;
using map_support::layer;

namespace {

// 01 00 00 00 1F 00 00 00: the cells 1 and 31.
const char* const ONE_SPAWN = "\"data\": \"AQAAAB8AAAA=\"";

} // namespace

// A refused load leaves a Map that can still be queried: error set, no cells, size 0 x 0, with the
// reason logged. The size rows sit where a careless check would slip. 65536 x 65536 is 2^32, which
// is 0 in 32-bit arithmetic, and -1 x -1 multiplies to a plausible 1, so neither the product nor
// one sign alone can decide. 4097 x 4096 is 16781312, just over the 16777216 limit.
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
        // Each row gets its own directory, so a row that writes no map.tmj cannot pick up one left
        // by another row.
        ScratchDir dir;
        if (row.text) write_file("map.tmj", row.text);
        LogCapture log;
        // GoogleTest allows one stderr capture at a time, so this must be paired with
        // GetCapturedStderr before the next row starts another.
        testing::internal::CaptureStderr(); // the reader's own perror line
        Map m("map.tmj");
        testing::internal::GetCapturedStderr();
        EXPECT_TRUE(m.error);
        EXPECT_EQ(m.data, nullptr);
        // The size stays 0 even where the file gave one, as in the 2 x -3 row: a refused size must
        // not reach the fields.
        EXPECT_EQ(m.width, 0u);
        EXPECT_EQ(m.height, 0u);
        // The whole log is compared, so an extra line fails the row just as a missing one does.
        std::vector<std::string> want{row.message};
        if (row.fix) want.push_back(row.fix);
        EXPECT_EQ(log.lines(), want);
        // In a 0 x 0 map even cell (0, 0) lies outside. Addresses are compared because a real cell
        // could hold the same value as outside.
        EXPECT_EQ(&m.get(0, 0), &m.outside);
        filebuf_deinit();
    }
}

// Data bytes become signed 32-bit cells, lowest byte first, and cells the text does not reach are
// 0. In the partial row the ten bytes 78 56 34 12, FF FF FF FF, 05 06 give 0x12345678, -1 and
// 0x0605, the two absent high bytes counting as 0. In the line break row AQAA yields 01 00 00
// before decoding stops, which still makes the first cell 1.
TEST(MapLoad, LoadsTheseGrids) {
    const std::string bom = "\xEF\xBB\xBF";
    const struct {
        const char* what;
        // Owned strings, because most rows are built by concatenation and a pointer into such a
        // temporary would dangle once the table is initialized.
        std::string text;
        uint32_t width, height;
        // Lists the full width x height cells, including the zeros that the data leaves unfilled.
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
        // Short, overlong or malformed data is not reported: those rows must load without a single
        // log line.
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
    // The product is cut to its low 32 bits. The multiplier is odd, so different indexes give
    // different cells, and a shifted, lost or repeated cell shows up in the comparison. Cell 1,
    // for example, is 2654435761 - 2^32 = -1640531535.
    for (std::size_t i = 0; i < cells.size(); ++i) cells[i] = static_cast<int32_t>(i * 2654435761u);
    const std::string text = cells_base64(cells);
    // 5000 cells are 20000 bytes, or 26668 base64 characters. The check keeps the text long enough
    // for the test to mean something if the cell count is ever lowered.
    ASSERT_GT(text.size(), 20000u);
    // 100 x 50 uses all 5000 cells exactly, 37 x 41 takes the first 1517, 1 x 1 takes one, and
    // 5001 x 1 asks for one more than the text has.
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
        // The min keeps the end iterator inside cells when the grid is larger than the data. For
        // 5001 x 1 it copies 5000 cells and the resize below adds the final 0.
        std::vector<int32_t> want(cells.begin(), cells.begin() + std::min<std::size_t>(cells.size(), g.width * g.height));
        want.resize(g.width * g.height, 0);
        EXPECT_EQ(cells_of(m), want);
        filebuf_deinit();
    }
}

// 4096 x 4096 is 16777216 cells, exactly the limit, so this is the accepted side of the boundary
// that 4097 x 4096 crosses in the refusal table.
TEST(MapLoad, LargestGridLoads) {
    ScratchDir dir;
    write_file("map.tmj", layer("\"width\": 4096, \"height\": 4096, \"data\": \"AQAAAA==\""));
    Map m("map.tmj");
    ASSERT_FALSE(m.error);
    EXPECT_EQ(m.get(0, 0), 1);
    EXPECT_EQ(m.get(4095, 4095), 0);
    // Valid columns run from 0 to width - 1, so x equal to the width is the first one outside.
    EXPECT_EQ(&m.get(4096, 0), &m.outside);
    filebuf_deinit();
}

TEST(MapCopy, DeepCopyTakesSizeAndCellsOnly) {
    ScratchDir dir;
    write_file("a.tmj", layer("\"width\": 3, \"height\": 1, \"data\": \"" + cells_base64({5, 6, 7}) + "\""));
    write_file("b.tmj", layer(std::string("\"width\": 2, \"height\": 1, ") + ONE_SPAWN));
    Map a("a.tmj");
    // The target already holds a 2 x 1 grid, so the assignment has to replace existing cells of
    // another size, not just fill an empty map.
    Map b("b.tmj");
    // A value other than the initial 0, so that the check on b.outside can tell whether the
    // assignment carried it over.
    a.outside = 9;
    b = a;
    EXPECT_EQ(b.width, 3u);
    EXPECT_EQ(b.height, 1u);
    EXPECT_NE(b.data, a.data);
    EXPECT_EQ(b.outside, 0);
    // Writes through the reference that get returns. If the two maps shared storage, the 100 would
    // appear in b as well.
    a.get(0, 0) = 100;
    EXPECT_EQ(cells_of(b), (std::vector<int32_t>{5, 6, 7}));

    int32_t* before = b.data;
    // Assigning through a reference makes this a self-assignment. An operator that released its
    // own cells before copying would read freed memory here, so the array must stay where it is
    // with its contents intact.
    Map& self = b;
    b = self;
    EXPECT_EQ(b.data, before);
    EXPECT_EQ(cells_of(b), (std::vector<int32_t>{5, 6, 7}));
    filebuf_deinit();
}

// update takes no path, so the map must reread the one it was constructed with. It replaces the
// grid only when the new file parses.
TEST(MapReload, PicksUpTheNewFileAndSurvivesABadOne) {
    ScratchDir dir;
    write_file("res/map.tmj", layer(std::string("\"width\": 2, \"height\": 1, ") + ONE_SPAWN));
    Map m("res/map.tmj");
    ASSERT_FALSE(m.error);
    // Checked after both updates, so neither the good reload nor the failed one may reset it.
    m.outside = 4;

    // Both dimensions and the cell count change, from 2 cells to 3, so a reload that kept the old
    // size or the old array would be noticed.
    write_file("res/map.tmj", layer("\"width\": 1, \"height\": 3, \"data\": \"" + cells_base64({3, 2, 1}) + "\""));
    m.update();
    EXPECT_EQ(m.width, 1u);
    EXPECT_EQ(m.height, 3u);
    EXPECT_EQ(cells_of(m), (std::vector<int32_t>{3, 2, 1}));

    write_file("res/map.tmj", "{\"layers\": [}");
    LogCapture log;
    m.update();
    EXPECT_EQ(log.lines(), (std::vector<std::string>{
                               "}", "res/map.tmj: not valid JSON at line 1, column 13, after '{\"layers\": ['"}));
    // Unlike a failed construction, a failed reload does not set error, since the previous grid is
    // still there and usable.
    EXPECT_FALSE(m.error);
    EXPECT_EQ(m.outside, 4);
    EXPECT_EQ(m.width, 1u);
    EXPECT_EQ(m.height, 3u);
    EXPECT_EQ(cells_of(m), (std::vector<int32_t>{3, 2, 1}));
    filebuf_deinit();
}

// One spawn more than the table holds: the refused player is released at
// once (LeakSanitizer reports it otherwise).
TEST(MapSpawn, PlayerTheFullTableRefusesIsReleased) {
    ScratchDir dir;
    // One spawn cell (31) more than there are entity slots, all in a single row, so the last one
    // sits in column SLOTS, counting from 0.
    const int spawns = Game::SLOTS + 1;
    write_file("map.tmj", layer("\"width\": " + std::to_string(spawns) + ", \"height\": 1, \"data\": \"" +
                                cells_base64(std::vector<int32_t>(spawns, 31)) + "\""));
    Map m("map.tmj");
    ASSERT_FALSE(m.error);
    Game game;
    LogCapture log;
    m.create_entities(game);
    EXPECT_EQ(log.lines(), std::vector<std::string>{"entities array is full"});
    EXPECT_NE(game.entities[Game::SLOTS - 1], nullptr);
    // Cells are 16 units wide and the camera goes to the middle of the cell: column SLOTS starts
    // at 16 * SLOTS, plus 8. With 4 slots that would be 16 * 4 + 8 = 72.
    EXPECT_EQ(game.camera.pos.x, 16.0 * Game::SLOTS + 8) << "the camera still went to the last spawn";
    filebuf_deinit();
}
