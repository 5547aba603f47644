// The level file's reader: what its report tells a checking tool about the
// parts of the file the game leaves unread, and how it says that memory ran
// out. This program is linked with malloc and calloc wrapped (see
// tests/CMakeLists.txt), so a case can make the reader's n-th allocation fail.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "LevelFile.hpp"
#include "Map.hpp"
#include "filebuf.hpp"
#include "map_support.hpp"
#include "support.hpp"

using map_support::cells_of;
using map_support::layer;
using map_support::packed;
using testing_support::bytes_base64;
using testing_support::cell_bytes;
using testing_support::LogCapture;
using testing_support::ScratchDir;
using testing_support::write_file;

extern "C" {
// With the linker's wrapping on, calls to malloc land in __wrap_malloc, and __real_malloc names
// the allocator they would have reached. C linkage keeps these names unmangled, as the linker
// needs them.
void* __real_malloc(std::size_t size);
void* __real_calloc(std::size_t count, std::size_t size);
}

namespace {

// Counting only while armed; the allocation numbered fail_at (from 1) fails.
bool armed = false;
// Both wrappers share this one count, so malloc and calloc calls are numbered in a single
// sequence.
unsigned long counted = 0, fail_at = 0;
// Tells the test whether the load got as far as allocation fail_at; it stays false once fail_at is
// past the last one.
bool failed = false;

// Fails exactly one call: with fail_at 3, calls 1 and 2 pass, 3 fails, and 4 onwards pass again,
// so the reader's clean-up and reporting run with memory available.
bool fail_this_one() {
    if (!armed) return false;
    if (++counted != fail_at) return false;
    failed = true;
    errno = ENOMEM; // as the real one leaves it
    return true;
}

}  // namespace

extern "C" {
void* __wrap_malloc(std::size_t size) { return fail_this_one() ? nullptr : __real_malloc(size); }
void* __wrap_calloc(std::size_t count, std::size_t size) {
    return fail_this_one() ? nullptr : __real_calloc(count, size);
}
}

namespace {

// The product is cut to its low 32 bits. The multiplier is odd, so cells differ from one another
// (0, then -1640531535, ...) and a lost or shifted cell shows when the map is compared.
std::vector<int32_t> numbered(std::size_t n) {
    std::vector<int32_t> v(n);
    for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<int32_t>(i * 2654435761u);
    return v;
}

TEST(LevelFile, RunningOutOfMemoryIsSaidAsSuchNeverBlamedOnTheData) {
    ScratchDir scratch;
    const std::vector<int32_t> cells = numbered(16 * 64);
    const std::string bytes = cell_bytes(cells);
    for (const char* compression : {"", "zlib", "gzip", "zstd"}) {
        SCOPED_TRACE(std::string("compression '") + compression + "'");
        write_file("map.tmj", layer("\"width\": 16, \"height\": 64, \"compression\": \"" + std::string(compression) +
                                    "\", \"data\": \"" + bytes_base64(packed(bytes, compression)) + "\""));
        int out_of_memory = 0;
        // No end condition: if a load makes 5 allocations, rounds 1 to 5 each fail one and round 6
        // loads undisturbed and breaks out.
        for (fail_at = 1;; ++fail_at) {
            SCOPED_TRACE("allocation " + std::to_string(fail_at) + " fails");
            LogCapture log;
            // Count and flag start afresh each round, before arming. Only the Map constructor runs
            // armed, so the strings and log capture set up around it do not shift the numbering.
            counted = 0;
            failed = false;
            armed = true;
            Map m("map.tmj");
            armed = false;
            filebuf_deinit();
            if (!failed) { // every allocation of the load has had its turn
                EXPECT_FALSE(m.error) << log.joined();
                EXPECT_EQ(cells_of(m), cells);
                break;
            }
            EXPECT_TRUE(m.error);
            EXPECT_EQ(m.data, nullptr);
            // An assertion that stops the test, since the first line is read next; a second line
            // would mean the failure was reported twice or blamed on something else as well.
            ASSERT_EQ(log.lines().size(), 1u) << log.joined();
            const std::string& said = log.lines()[0];
            EXPECT_TRUE(said == "filebuf_read failed" || said == "calloc failed" || said == "malloc failed") << said;
            out_of_memory += said == "malloc failed";
        }
        // The stream's own buffer, and the decompressor's state and window.
        if (compression[0])
            EXPECT_GE(out_of_memory, 2);
        else
            EXPECT_EQ(out_of_memory, 0);
    }
}

TEST(LevelFile, ReportsTheTileSetsLayersAndDataTheGameLeavesUnread) {
    const std::string plain = "\"width\": 4, \"height\": 2, \"data\": ";
    // Eight cells are 32 bytes, which base64 writes as 43 digits and one '=', 44 characters: the
    // 8, 43, 44 of most rows.
    const std::string eight = "\"" + bytes_base64(cell_bytes(std::vector<int32_t>(8, 1))) + "\"";
    // The layer with the data is number 1, so l0 is number 2 and l15 number 17. All 18 later ones
    // must be counted, though the report has room to name only MAX_LAYERS.
    std::string many_layers = "{\"layers\": [{" + plain + eight + "}";
    for (int i = 0; i < 18; i++)
        many_layers += ", {\"type\": \"tilelayer\", \"name\": \"l" + std::to_string(i) + "\"}";
    many_layers += "]}";
    const std::string long_name(100, 'n');
    // In `named`, the number is the layer's place in the file. In the groups row the object layer
    // takes 2 without counting as a later layer, the group takes none, and its child gets 3. Names
    // are cut to 63 characters and a control character becomes '?'; a long file name keeps its
    // end, "..." + 51 + 9 also making 63.
    const struct Row {
        const char* what;
        std::string file;
        bool tileset, gid;
        int firstgid;
        std::string tileset_file;
        int later_layers;
        std::vector<std::pair<std::string, int>> named;
        LevelPacking packing;
        std::size_t data_cells, data_digits, data_chars;
    } rows[] = {
        {"bare layer", layer(plain + eight), false, false, 0, "", 0, {}, LevelPacking::None, 8, 43, 44},
        {"tile set by image, gid 5",
         "{\"tilesets\": [{\"firstgid\": 5, \"image\": \"../art/sheet.png\"}, {\"firstgid\": 1}], \"layers\": [{" +
             plain + eight + "}]}",
         true, true, 5, "../art/sheet.png", 0, {}, LevelPacking::None, 8, 43, 44},
        {"tile set by source, no gid", "{\"tilesets\": [{\"source\": \"t.tsj\"}], \"layers\": [{" + plain + eight + "}]}",
         true, false, 0, "t.tsj", 0, {}, LevelPacking::None, 8, 43, 44},
        {"a file name cut from the front keeps its own name",
         "{\"tilesets\": [{\"image\": \"" + std::string(80, 'd') + "/tset.bmp\"}], \"layers\": [{" + plain + eight +
             "}]}",
         true, false, 0, "..." + std::string(51, 'd') + "/tset.bmp", 0, {}, LevelPacking::None, 8, 43, 44},
        {"later layers, groups opened, others counted",
         "{\"layers\": [{" + plain + eight +
             "}, {\"type\": \"objectgroup\"}, {\"type\": \"group\", \"layers\": [{\"type\": \"tilelayer\", "
             "\"name\": \"in\\u0001group\"}]}, {\"type\": \"tilelayer\", \"name\": \"" +
             long_name + "\"}]}",
         false, false, 0, "", 2, {{"in?group", 3}, {std::string(63, 'n'), 4}}, LevelPacking::None, 8, 43, 44},
        {"more later layers than are named", many_layers, false, false, 0, "", 18,
         {{"l0", 2}, {"l15", 17}}, LevelPacking::None, 8, 43, 44},
        {"data cut by a line break", layer(plain + "\"AQAAAB8AAAAA\\nAAAAAQAAAAEAAAABAAAAAQAAAAEAAAA=\""), false,
         false, 0, "", 0, {}, LevelPacking::None, 2, 12, 45},
        // The broken group still gives its first byte: half of cell 3.
        {"data broken inside a group", layer(plain + "\"AQAAAB8AAAAAAQ*A\""), false, false, 0, "", 0, {},
         LevelPacking::None, 2, 14, 16},
        {"compressed", layer("\"width\": 4, \"height\": 2, \"compression\": \"zlib\", \"data\": \"" +
                             bytes_base64(packed(cell_bytes(std::vector<int32_t>(8, 1)), "zlib")) + "\""),
         false, false, 0, "", 0, {}, LevelPacking::Zlib, 8, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        ScratchDir scratch;
        write_file("map.tmj", row.file);
        LevelFile file("map.tmj");
        filebuf_deinit();
        ASSERT_FALSE(file.error) << (file.report.message_count ? file.report.messages[0] : "");
        const LevelReport& r = file.report;
        // Data that stops early is not an error here: the rows with cut or broken data must also
        // load without a message.
        EXPECT_EQ(r.message_count, 0);
        EXPECT_EQ(r.tileset, row.tileset);
        EXPECT_EQ(r.tileset_gid, row.gid);
        // Only the first tile set counts: 5 is expected although a second one starts at 1. Without
        // a firstgid the number stays 0 and tileset_gid is what tells.
        EXPECT_EQ(r.firstgid, row.firstgid);
        EXPECT_EQ(std::string(r.tileset_file), row.tileset_file);
        EXPECT_EQ(r.later_layers, row.later_layers);
        for (const auto& [name, ordinal] : row.named) {
            bool seen = false;
            // Both bounds are needed, as later_layers can exceed the entries stored in `later`.
            for (int i = 0; i < r.later_layers && i < LevelReport::MAX_LAYERS; i++)
                if (r.later[i].name == name) {
                    seen = true;
                    EXPECT_EQ(r.later[i].ordinal, ordinal) << name;
                }
            // Without this, a name absent from the report would pass unnoticed, the ordinal check
            // being reached only on a match.
            EXPECT_TRUE(seen) << name;
        }
        EXPECT_EQ(r.packing, row.packing);
        // Whole cells only: 12 digits before the line break give 9 bytes, so 2 cells with a byte
        // left over; 14 digits before the '*' give 10 bytes, again 2.
        EXPECT_EQ(r.data_cells, row.data_cells);
        // The compressed row's zeros for digits and characters are fillers, not expectations, so
        // they are compared for plain data alone.
        if (row.packing == LevelPacking::None) {
            EXPECT_EQ(r.data_digits, row.data_digits);
            // Counts the whole string, beyond the point where decoding stopped: 44 characters and
            // the line break make 45.
            EXPECT_EQ(r.data_chars, row.data_chars);
        }
    }
}

}  // namespace
