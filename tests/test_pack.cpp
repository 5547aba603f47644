// Level packs: what a good pack gives, and every way a pack is refused
// before a window opens, each named in one line with the level and cause;
// the level content hash the records are keyed by, as the pack reader takes it.
#include <cstdlib>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "Map.hpp"
#include "Pack.hpp"
#include "hash.hpp"
#include "levels.hpp"
#include "map_support.hpp"
#include "support.hpp"

namespace {

using testing_support::LogCapture;
using testing_support::ScratchDir;
using testing_support::write_file;

// A 2 x 2 map that loads, for the cases where the fault or the point of interest lies in the pack
// and not in the map.
const std::string TINY = testing_support::map_json({0, 31, 1, 1}, 2, 2);

// The strings go in without JSON escaping, so a quote or backslash in them would break the
// document. It also lets the tests pass raw bytes that are not UTF-8 through to the reader.
std::string level(const std::string& name, const std::string& map) {
    return "{\"name\": \"" + name + "\", \"map\": \"" + map + "\"}";
}

// Expects objects already joined by commas; an empty string gives an empty list.
std::string pack(const std::string& levels) { return "{\"name\": \"Test\", \"levels\": [" + levels + "]}"; }

TEST(Pack, GoodPackGivesNamesPathsHashesAndHeights) {
    ScratchDir dir;
    write_file("p/levels/a.tmj", TINY);
    write_file("p/b.tmj", testing_support::map_json({1, 1, 1, 31, 0, 0}, 2, 3));
    // A relative link target is resolved from the folder that holds the link, so this one leads to
    // p/levels/a.tmj.
    if (symlink("levels/a.tmj", "p/link.tmj") != 0) FAIL() << "symlink";
    write_file("p/pack.json", pack(level("Ünïcode ok", "levels/a.tmj") + "," + level("B", "./b.tmj") + "," +
                                   level("Linked", "link.tmj")));
    LogCapture log;
    Pack p;
    ASSERT_EQ(p.load("p/pack.json"), 0) << log.joined();
    EXPECT_EQ(p.name, "Test");
    // An assertion that stops the test, since the lines below index into levels.
    ASSERT_EQ(p.levels.size(), 3u);
    EXPECT_EQ(p.levels[0].name, "Ünïcode ok");
    // The pack stores the resolved absolute path, not the text from the file. That is what lets
    // the linked level compare equal to the first one further down.
    EXPECT_EQ(p.levels[0].path, dir.path() + "/p/levels/a.tmj");
    EXPECT_EQ(p.levels[1].height, 3u);
    EXPECT_EQ(p.levels[2].path, p.levels[0].path) << "a link inside the folder is its target";
    EXPECT_EQ(p.levels[2].hash, p.levels[0].hash);
    EXPECT_NE(p.levels[1].hash, p.levels[0].hash);
}

TEST(Pack, BadPacksAreRefusedInOneLineNamingLevelAndCause) {
    ScratchDir dir;
    write_file("outside.tmj", TINY);
    write_file("p/good.tmj", TINY);
    write_file("p/bad.tmj", "{\"layers\": 3}");
    mkdir("p/folder.tmj", 0755);
    if (symlink("../outside.tmj", "p/escape.tmj") != 0) FAIL() << "symlink";
    // The row that goes through this link needs /etc/hostname to exist on the machine; otherwise
    // the message would be that the map cannot be found.
    if (symlink("/etc", "p/etc") != 0) FAIL() << "symlink";
    std::string many;
    // All 101 entries name the same good map, so the count is the only thing wrong with that pack.
    for (int i = 0; i < 101; i++) many += (i ? "," : "") + level("L", "good.tmj");
    // A valid first level, so the faulty one comes second and shows that the number in the message
    // counts from 1.
    const std::string G = level("Good", "good.tmj") + ",";
    struct Case {
        const char* what;
        std::string text;  // null-like "": no pack file at all
        std::string line;
    } cases[] = {
        {"no file", "", "pack p/pack.json: cannot read it (No such file or directory)"},
        {"not JSON", "{\"name\": \"x\",\n \"levels\": [,]}", "pack p/pack.json: not JSON (stops at line 2)"},
        {"an array", "[1, 2]", "pack p/pack.json: not a JSON object"},
        {"no name", "{\"levels\": [" + level("A", "good.tmj") + "]}", "pack p/pack.json: no \"name\" of the pack"},
        {"a key spelt otherwise", "{\"Name\": \"x\", \"levels\": [" + level("A", "good.tmj") + "]}",
         "pack p/pack.json: no \"name\" of the pack"},
        {"not UTF-8", "{\"name\": \"\xC0\xAF\", \"levels\": []}", "pack p/pack.json: the pack's name is not UTF-8"},
        {"no levels key", "{\"name\": \"x\"}", "pack p/pack.json: no \"levels\" list"},
        {"no levels", pack(""), "pack p/pack.json: no levels"},
        {"too many", pack(many), "pack p/pack.json: 101 levels, at most 100"},
        {"a level not an object", pack(G + "3"), "pack p/pack.json, level 2: not a JSON object"},
        {"a level without a name", pack(G + "{\"map\": \"good.tmj\"}"), "pack p/pack.json, level 2: no \"name\""},
        {"an empty name", pack(G + level("", "good.tmj")), "pack p/pack.json, level 2: no \"name\""},
        {"a name not UTF-8", pack(G + level("\xED\xA0\x80", "good.tmj")),
         "pack p/pack.json, level 2 \"\xED\xA0\x80\": the name is not UTF-8"},
        {"no map", pack(G + "{\"name\": \"M\"}"), "pack p/pack.json, level 2 \"M\": no \"map\""},
        {"an absolute map", pack(G + level("M", dir.path() + "/p/good.tmj")),
         "pack p/pack.json, level 2 \"M\": the map " + dir.path() +
             "/p/good.tmj is an absolute path; maps are relative to the pack's folder"},
        {"a missing map", pack(G + level("M", "none.tmj")),
         "pack p/pack.json, level 2 \"M\": the map none.tmj cannot be found (No such file or directory)"},
        {"up and out", pack(G + level("M", "../outside.tmj")),
         "pack p/pack.json, level 2 \"M\": the map ../outside.tmj leaves the pack's folder (it is " + dir.path() +
             "/outside.tmj)"},
        {"out through a link", pack(G + level("M", "escape.tmj")),
         "pack p/pack.json, level 2 \"M\": the map escape.tmj leaves the pack's folder (it is " + dir.path() +
             "/outside.tmj)"},
        {"out through a linked folder", pack(G + level("M", "etc/hostname")),
         "pack p/pack.json, level 2 \"M\": the map etc/hostname leaves the pack's folder (it is /etc/hostname)"},
        {"a map that does not load", pack(G + level("M", "bad.tmj")),
         "pack p/pack.json, level 2 \"M\": the map bad.tmj does not load"},
        {"a folder for a map", pack(G + level("M", "folder.tmj")),
         "pack p/pack.json, level 2 \"M\": the map folder.tmj does not load"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The directory is shared by all rows, so the previous pack file has to go or the row
        // without one would read it. On the first pass there is nothing to remove and the failure
        // does not matter.
        unlink("p/pack.json");
        if (!c.text.empty()) write_file("p/pack.json", c.text);
        LogCapture log;
        Pack p;
        EXPECT_EQ(p.load("p/pack.json"), 1);
        // Stops the test if nothing was logged, because back() on an empty vector is undefined.
        ASSERT_FALSE(log.lines().empty());
        EXPECT_EQ(log.lines().back(), c.line) << log.joined();
        // The map loader may say what it found first; the pack says it once.
        int pack_lines = 0;
        // Adds 1 for each line that begins with "pack ", as the comparison yields a bool.
        for (const std::string& l : log.lines()) pack_lines += l.rfind("pack ", 0) == 0;
        EXPECT_EQ(pack_lines, 1) << log.joined();
        // Loading is all or nothing: even the rows whose first level is good must leave no levels
        // behind.
        EXPECT_TRUE(p.levels.empty());
    }
}

// The refused texts cover the ways bytes can look like UTF-8 and not be: a lead byte with nothing
// after it, overlong forms (C0 80, E0 80 AF), the surrogate U+D800 (ED A0 80), U+110000, one past
// the last code point (F4 90 80 80), and FF, which UTF-8 does not use.
TEST(Pack, Utf8Checks) {
    struct Case {
        const char* text;
        bool ok;
    } cases[] = {{"plain", true},       {"\xC3\xA9t\xC3\xA9", true}, {"\xF0\x9F\x8E\xAE", true},
                 {"\xC3", false},       {"\xC0\x80", false},         {"\xE0\x80\xAF", false},
                 {"\xED\xA0\x80", false}, {"\xF4\x90\x80\x80", false}, {"\xFF", false}};
    for (const Case& c : cases) EXPECT_EQ(pack_utf8(c.text), c.ok) << c.text;
}

// Width, height and cells decide the hash the pack gives each level, not
// how the file spells them.
TEST(Pack, HashesFollowTheCellsNotTheFile) {
    ScratchDir dir;
    const std::vector<int32_t> cells = {0, 31, 1, 1, 0, 5};
    write_file("p/plain.tmj", testing_support::map_json(cells, 2, 3));
    const std::string b64 = testing_support::bytes_base64(
        map_support::packed(testing_support::cell_bytes(cells), "zlib"));
    write_file("p/zlib.tmj", map_support::layer("\"width\": 2, \"height\": 3, \"encoding\": \"base64\", "
                                                "\"compression\": \"zlib\", \"data\": \"" + b64 + "\""));
    // The same six cells as 3 x 2 instead of 2 x 3. The hash must differ, so it has to take in the
    // dimensions as well as the cells.
    write_file("p/wide.tmj", testing_support::map_json(cells, 3, 2));
    std::vector<int32_t> changed = cells;
    // Alters the last cell, so a hash that stopped short of the end would miss it.
    changed[5] = 6;
    write_file("p/changed.tmj", testing_support::map_json(changed, 2, 3));
    write_file("p/one.tmj", testing_support::map_json({7}, 1, 1));
    write_file("p/pack.json", pack(level("A", "plain.tmj") + "," + level("B", "zlib.tmj") + "," +
                                   level("C", "wide.tmj") + "," + level("D", "changed.tmj") + "," +
                                   level("E", "one.tmj")));
    Pack p;
    ASSERT_EQ(p.load("p/pack.json"), 0);
    EXPECT_EQ(p.levels[0].hash, p.levels[1].hash);
    EXPECT_NE(p.levels[0].hash, p.levels[2].hash);
    EXPECT_NE(p.levels[0].hash, p.levels[3].hash);
    // FNV-1a 64 of the twelve bytes 01 00 00 00 01 00 00 00 07 00 00 00.
    EXPECT_EQ(p.levels[4].hash, 0x9e2ef029ca904052ull);
}

}  // namespace
