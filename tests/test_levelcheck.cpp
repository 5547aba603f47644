// levelcheck as a level designer meets it: its exit codes, the same report
// on every run, its stop on Ctrl-C, its lint, and its window without sound.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "map_support.hpp"
#include "support.hpp"

using testing_support::cells_base64;
using testing_support::ScratchDir;
using testing_support::write_file;

namespace {

// The levelcheck program of this build, in bin/ beside its copy of res/,
// and the same program built for Release.
const std::string TOOL_DIR = LEVELCHECK_DIR;
const std::string RELEASE_DIR = LEVELCHECK_RELEASE_DIR;

// One character per cell: '#' brick, '@' spawn, '.' empty, 'F' brick flipped
// horizontally, 'D' brick turned diagonally, 'U' a cell value the game
// ignores (40), 'b' a brick animation frame (5).
int32_t cell_value(char c) {
    switch (c) {
    case '#': return 1;
    case '@': return 31;
    case 'F': return static_cast<int32_t>(0x80000001u);
    case 'D': return 0x20000001;
    case 'U': return 40;
    case 'b': return 5;
    default: return 0;
    }
}

// A map as the editor saves it, one tile set first at `firstgid`, plus any
// further layers given as JSON objects.
std::string level(const std::vector<std::string>& rows, int firstgid = 1, const std::string& more_layers = "") {
    std::vector<int32_t> cells;
    for (const std::string& r : rows)
        for (char c : r) cells.push_back(cell_value(c));
    return "{\"infinite\": false, \"tilesets\": [{\"firstgid\": " + std::to_string(firstgid) +
           ", \"image\": \"tset.bmp\"}], \"layers\": [{\"type\": \"tilelayer\", \"name\": \"level\", \"width\": " +
           std::to_string(rows[0].size()) + ", \"height\": " + std::to_string(rows.size()) +
           ", \"encoding\": \"base64\", \"data\": \"" + cells_base64(cells) + "\"}" + more_layers + "]}\n";
}

// One full-charge shot straight up leaves.
const std::vector<std::string> SHAFT = {
    "#......#", "#......#", "#......#", "#......#", "#......#", "#......#", "#..@...#", "########",
};

struct Outcome {
    int status = -1; // exit status, or 128 + signal
    std::string out, err;
    double seconds = 0; // from the signal (or the start) to the end
};

std::string slurp(const std::string& path) {
    std::ifstream f(path);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// Runs a program of this build (levelcheck, or the game beside it) in the
// current directory with `env` added ("NAME=value", or "NAME" to remove
// it); sends `sig` after `after` seconds when given.
Outcome run_program(const std::string& exe, const std::vector<std::string>& args,
                    const std::vector<std::string>& env = {}, int sig = 0, double after = 0) {
    const auto t0 = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        const int out = open("lc.out", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = open("lc.err", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(out, 1);
        dup2(err, 2);
        for (const std::string& e : env) {
            const std::size_t eq = e.find('=');
            if (eq == std::string::npos)
                unsetenv(e.c_str());
            else
                setenv(e.substr(0, eq).c_str(), e.substr(eq + 1).c_str(), 1);
        }
        std::vector<char*> argv = {const_cast<char*>(exe.c_str())};
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(exe.c_str(), argv.data());
        _exit(127);
    }
    auto signalled = t0;
    if (sig) {
        std::this_thread::sleep_for(std::chrono::duration<double>(after));
        kill(pid, sig);
        signalled = std::chrono::steady_clock::now();
    }
    int status = 0;
    waitpid(pid, &status, 0);
    Outcome r;
    r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - signalled).count();
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    r.out = slurp("lc.out");
    r.err = slurp("lc.err");
    return r;
}

// levelcheck of this build, or the one in `dir`.
Outcome levelcheck(const std::vector<std::string>& args, const std::vector<std::string>& env = {}, int sig = 0,
                   double after = 0, const std::string& dir = TOOL_DIR) {
    return run_program(dir + "levelcheck", args, env, sig, after);
}

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

} // namespace

TEST(LevelCheck, ExitCodesTellWhatHappened) {
    const struct {
        const char* what;
        std::string map; // written as map.tmj
        std::vector<std::string> args;
        int status;
        std::string says;
    } rows[] = {
        {"a route", level(SHAFT), {"map.tmj"}, 0, "route, 1 shot."},
        {"refused by the game", "{\"layers\": []}", {"map.tmj"}, 1, "map.tmj: the map is refused"},
        {"no spawn", level({"#..#", "#..#", "####"}), {"map.tmj"}, 1, "no spawn cell"},
        {"closed in", level({"####", "#@.#", "####"}), {"map.tmj"}, 2,
         "no route out through the top with margins of 1 or more: "},
        {"never comes to rest", level({"#..#", "#@.#", "#..#"}), {"map.tmj"}, 2,
         "no route: the player does not come to rest at the spawn (it falls on from (24, 23) px, cell (1, 1), row 2)"},
        {"replays a map outside res/", level(SHAFT), {"--replay", "map.tmj"}, 0,
         "replay: the game ended through the top after 1 shot"},
        {"a bad command line", level(SHAFT), {"--margin", "x", "map.tmj"}, 64, ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        ScratchDir dir;
        write_file("map.tmj", row.map);
        const Outcome r = levelcheck(row.args);
        EXPECT_EQ(r.status, row.status) << r.out << r.err;
        EXPECT_TRUE(has(r.out, row.says)) << r.out;
    }
}

// Nothing in the report depends on the run: no time, no uninitialised
// count, not the number of worker processes (the shots are shared out in
// pieces, and answer in whatever order the workers finish). Progress is for
// a terminal only. The optimised build, where a value left uninitialised is
// likeliest to differ, and the searches are quick.
TEST(LevelCheck, SameReportEveryRun) {
    ScratchDir dir;
    // A route of four shots, three of them off a wall.
    write_file("map.tmj", level({"#....#", "#....#", "#....#", "#....#", "#.####", "#....#", "#....#", "#....#",
                                 "#....#", "##...#", "#@...#", "######"}));
    const Outcome first = levelcheck({"--threads", "1", "--picture", "--reach", "map.tmj"}, {}, 0, 0, RELEASE_DIR);
    ASSERT_EQ(first.status, 0) << first.out;
    EXPECT_TRUE(has(first.out, "  # brick  . empty")) << "the picture's legend";
    EXPECT_TRUE(has(first.out, "\ndifficulty ")) << first.out;
    EXPECT_EQ(first.err.find("searching"), std::string::npos) << first.err;
    for (const char* threads : {"1", "2", "7"}) {
        SCOPED_TRACE(threads);
        const Outcome again =
            levelcheck({"--threads", threads, "--picture", "--reach", "map.tmj"}, {}, 0, 0, RELEASE_DIR);
        EXPECT_EQ(again.status, 0);
        EXPECT_EQ(again.out, first.out);
    }
}

// An open shaft eight cells wide and fourteen tall, its floor the only
// ledge, each of its resting spots alike: a shot at charge c leaves at 0.05 c pixels per update, gravity
// takes 0.1 off each update from the launch update's move on, so the
// centre rises 0.05 c + (0.05 c - 0.1) + ... + 0.1 pixels, whole pixels
// kept: floor(0.1 m (m + 1) / 2) for m = c / 2. No charge carries out, and
// every shot comes back to the floor: row 2, the spawn's.
TEST(LevelCheck, ReachOfEachChargeInAnOpenShaft) {
    ScratchDir dir;
    std::vector<std::string> rows(13, "#......#");
    rows.push_back("#..@...#");
    rows.push_back("########");
    write_file("map.tmj", level(rows));
    const Outcome r = levelcheck({"--reach", "map.tmj"});
    EXPECT_EQ(r.status, 2) << r.out << r.err;
    std::string rises = "    up: rises px   ", lands = "    up: lands row  ";
    for (int c = 10; c <= 100; c += 10) {
        const int m = c / 2;
        char cell[16];
        std::snprintf(cell, sizeof cell, "%5d", m * (m + 1) / 20);
        rises += cell;
        lands += "    2";
    }
    EXPECT_TRUE(has(r.out, "  from (56, 220) px, cell (3, 13), row 2, straight up is +0 deg:\n")) << r.out;
    EXPECT_TRUE(has(r.out, rises + "\n")) << rises << "\n" << r.out;
    EXPECT_TRUE(has(r.out, lands + "\n")) << lands << "\n" << r.out;
    EXPECT_TRUE(has(r.out, "    highest row        2    2    2    2    2    2    2    2    2    2\n")) << r.out;
    EXPECT_TRUE(has(r.out, " spots; the most any shot rose: 127 px straight up, 127 px at any aim; the most rows a "
                           "shot climbed to a rest: 0\n"))
        << r.out;
}

// Without a route the picture still shows where the climb stops: every
// resting spot reached, the highest marked apart, on the row the report
// names.
TEST(LevelCheck, PictureWithoutARouteShowsWhereTheClimbStops) {
    ScratchDir dir;
    // A ceiling over a shelf: the climb reaches the shelf and no further.
    write_file("map.tmj", level({"########", "#......#", "#......#", "#......#", "#......#", "#......#", "#..##..#",
                                 "#......#", "#......#", "#......#", "##.....#", "#..@...#", "########"}));
    const Outcome r = levelcheck({"--picture", "map.tmj"});
    ASSERT_EQ(r.status, 2) << r.out << r.err;
    EXPECT_TRUE(has(r.out, "o a resting spot reached  ^ the highest one")) << r.out;
    // "(the highest at (67, 92) px, cell (4, 5), row 8)": that cell is the
    // one '^' of the picture, on the line of cell row 5, row 8.
    const std::size_t at = r.out.find("(the highest at (");
    ASSERT_NE(at, std::string::npos) << r.out;
    int px = 0, py = 0, col = -1, row = -1, summary = -1;
    ASSERT_EQ(std::sscanf(r.out.c_str() + at, "(the highest at (%d, %d) px, cell (%d, %d), row %d", &px, &py, &col,
                          &row, &summary),
              5)
        << r.out;
    EXPECT_EQ(summary, 13 - row);
    char prefix[16];
    std::snprintf(prefix, sizeof prefix, "\n  %3d %3d ", row, summary);
    const std::size_t line = r.out.find(prefix);
    ASSERT_NE(line, std::string::npos) << prefix << "\n" << r.out;
    const std::string cells = r.out.substr(line + std::strlen(prefix), 8);
    EXPECT_EQ(cells.find('^'), static_cast<std::size_t>(col)) << cells;
    const std::string picture = r.out.substr(r.out.find("cell row, row\n"));
    EXPECT_EQ(std::count(picture.begin(), picture.end(), '^'), 1) << r.out;
    EXPECT_TRUE(has(r.out, "\n   11   2 #")) << r.out;
    EXPECT_EQ(r.out[r.out.find("\n   11   2 #") + 14], 'S') << "the spawn stays drawn over the spots on it";
    EXPECT_NE(r.out.find('o'), std::string::npos) << r.out;
}

// A pack checks each of its levels, maps found beside the pack file
// whatever the working directory, and sums them up; its status is the
// worst of theirs.
TEST(LevelCheck, PackChecksEveryLevel) {
    ScratchDir dir;
    write_file("pack/maps/shaft.tmj", level(SHAFT));
    write_file("pack/maps/closed.tmj", level({"####", "#@.#", "####"}));
    write_file("pack/pack.json", "{\"name\": \"Two\", \"levels\": [{\"name\": \"Up\", \"map\": \"maps/shaft.tmj\"}, "
                                 "{\"name\": \"Shut\", \"map\": \"maps/closed.tmj\"}]}\n");
    const Outcome r = levelcheck({"pack/pack.json"});
    EXPECT_EQ(r.status, 2) << r.out << r.err;
    EXPECT_TRUE(has(r.out, "pack Two (pack/pack.json): 2 levels\n")) << r.out;
    EXPECT_TRUE(has(r.out, "== level 1 of 2: Up\npack/maps/shaft.tmj: 8 x 8 cells")) << r.out;
    EXPECT_TRUE(has(r.out, "  1  Up (pack/maps/shaft.tmj): route, 1 shot, difficulty ")) << r.out;
    EXPECT_TRUE(has(r.out, "  2  Shut (pack/maps/closed.tmj): no route\n")) << r.out;
}

// The pack is read as the game reads it: one the game would refuse is
// refused, with the game's line.
TEST(LevelCheck, PackTheGameRefusesIsRefused) {
    ScratchDir dir;
    write_file("outside.tmj", level(SHAFT));
    write_file("pack/pack.json", "{\"name\": \"Out\", \"levels\": [{\"name\": \"Up\", \"map\": \"../outside.tmj\"}]}\n");
    const Outcome r = levelcheck({"pack/pack.json"});
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_TRUE(has(r.out, "pack/pack.json: the pack is refused, as the game would refuse it\n")) << r.out;
    EXPECT_TRUE(has(r.err, "pack pack/pack.json, level 1 \"Up\": the map ../outside.tmj leaves the pack's folder")) << r.err;
}

// A search of the shipped level with its way out bricked up runs for many
// seconds on two workers (on every processor of a big machine, a release
// build would be done before the signal); each stop ends it at once with
// what was found so far, workers and all.
TEST(LevelCheck, StopsOnSignalsAndTimeLimit) {
    ScratchDir dir;
    std::string shipped = slurp(TOOL_DIR + "res/map.tmj");
    ASSERT_FALSE(shipped.empty());
    Map m((TOOL_DIR + "res/map.tmj").c_str());
    ASSERT_FALSE(m.error);
    std::vector<std::string> rows;
    for (uint32_t y = 0; y < m.height; y++) {
        std::string r;
        for (uint32_t x = 0; x < m.width; x++) {
            const int v = m.get(static_cast<int>(x), static_cast<int>(y));
            r += y == 0 || v == 1 ? '#' : v == 31 ? '@' : '.';
        }
        rows.push_back(r);
    }
    write_file("closed.tmj", level(rows));
    const struct {
        const char* what;
        std::vector<std::string> args;
        int sig;
        std::string says;
    } stops[] = {
        {"SIGINT", {"--threads", "2", "closed.tmj"}, SIGINT, "stopped by SIGINT before the search ended"},
        {"SIGTERM", {"--threads", "2", "closed.tmj"}, SIGTERM, "stopped by SIGTERM before the search ended"},
        {"--max-seconds", {"--threads", "2", "--max-seconds", "1", "closed.tmj"}, 0,
         "stopped by --max-seconds before the search ended"},
    };
    for (const auto& s : stops) {
        SCOPED_TRACE(s.what);
        const Outcome r = levelcheck(s.args, {}, s.sig, 1.5);
        EXPECT_EQ(r.status, 3) << r.out << r.err;
        EXPECT_TRUE(has(r.out, s.says)) << r.out;
        EXPECT_TRUE(has(r.out, " reached (the highest at (")) << r.out;
        // Functional only (the full search takes far longer); the time it
        // takes is printed for the record.
        EXPECT_LT(r.seconds, 10.0);
        std::printf("%s: ended %.2f s after the %s\n", s.what, r.seconds, s.sig ? "signal" : "start");
    }
}

TEST(LevelCheck, LintNamesCellsAndFixes) {
    const std::string decor = ", {\"type\": \"tilelayer\", \"name\": \"decor\", \"width\": 1, \"height\": 1, \"data\": \"AAAAAA==\"}";
    const struct {
        const char* what;
        std::string map;
        int status;
        std::vector<std::string> lint; // each a part of one lint line
    } rows[] = {
        {"flips, ignored and brick-like cells",
         level({"#......#", "#......#", "#......#", "#......#", "#......#", "#F.@.UD#", "#.....b#", "########"}), 0,
         {"lint: 2 flipped or rotated cells at (1, 5), (6, 5): the game does not flip tiles",
          "lint: 1 cell at (5, 5) the game neither draws nor collides with",
          "lint: 1 cell at (6, 6) drawn as brick but passable"}},
        {"tile set and layers", level(SHAFT, 5, decor), 0,
         {"lint: the first tile set starts at gid 5, not 1", "lint: tile layer 'decor' (the 2nd from the bottom of "
                                                              "Tiled's Layers list) is ignored"}},
        {"two spawns", level({"#....#", "#@..@#", "######"}), 1,
         {"lint: 2 spawn cells at (1, 1), (4, 1): the game starts a player on each"}},
        {"data cut by a line break",
         "{\"layers\": [{\"width\": 4, \"height\": 2, \"data\": \"AQAAAB8AAAAA\\nAAAAAQAAAAEAAAABAAAAAQAAAAEAAAA=\"}]}", 2,
         {"lint: the layer's data ends after 2 of 8 cells, at character 13: the rest of the level is empty"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        ScratchDir dir;
        write_file("map.tmj", row.map);
        const Outcome r = levelcheck({"map.tmj"});
        EXPECT_EQ(r.status, row.status) << r.out << r.err;
        for (const std::string& l : row.lint) EXPECT_TRUE(has(r.out, l)) << l << "\n" << r.out;
        // Lint comes right after the map's size, before the search.
        EXPECT_EQ(r.out.find("lint:"), r.out.find('\n') + 1) << r.out;
    }
}

// --show on a machine with no sound: the route plays silently in the window
// and a good run exits 0. Under Xvfb when there is one, so SDL's X11 video
// (and the system libraries it brings) are in the run; the software
// renderer keeps Mesa, which leaks on its own, out of it.
TEST(LevelCheck, ShowsWithoutAudioDevice) {
    ScratchDir dir;
    write_file("res/map.tmj", level(SHAFT));
    const bool xvfb = std::system("command -v xvfb-run >/dev/null 2>&1") == 0;
    std::vector<std::string> env = {"SDL_AUDIODRIVER"};
    if (xvfb) {
        // xvfb-run is a shell script: levelcheck runs through it.
        write_file("show.sh", "exec xvfb-run -a -s '-screen 0 640x480x24' '" + TOOL_DIR + "levelcheck' --show\n");
        const int rc = std::system("env -u SDL_AUDIODRIVER -u SDL_VIDEODRIVER SDL_RENDER_DRIVER=software "
                                   "SDL_FRAMEBUFFER_ACCELERATION=0 sh show.sh >lc.out 2>lc.err");
        const std::string out = slurp("lc.out"), err = slurp("lc.err");
        EXPECT_TRUE(WIFEXITED(rc) && WEXITSTATUS(rc) == 0) << out << err;
        EXPECT_TRUE(has(out, "replay: the game ended through the top after 1 shot")) << out << err;
        EXPECT_TRUE(has(err, "playing silently")) << err;
        return;
    }
    const Outcome r = levelcheck({"--show"}, env);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_TRUE(has(r.out, "replay: the game ended through the top after 1 shot")) << r.out << r.err;
}

// --export-replay: the route's run as a replay that a new game process plays
// as recorded and wins; nothing is written unless a route was played out.
TEST(LevelCheck, ExportedRouteIsAReplayTheGameWins) {
    ScratchDir dir;
    write_file("map.tmj", level(SHAFT));
    const Outcome r = levelcheck({"--threads", "2", "map.tmj", "--export-replay", "shaft.replay"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_TRUE(has(r.out, "replay: the game ended through the top after 1 shot")) << r.out;
    EXPECT_TRUE(has(r.out, "export: shaft.replay: ")) << r.out;
    const Outcome game = run_program(TOOL_DIR + "prollo",
                                     {"--map", "map.tmj", "--replay", "shaft.replay", "--replay-speed", "0"});
    EXPECT_EQ(game.status, 0) << game.out << game.err;
    EXPECT_TRUE(has(game.out, ", won\n")) << game.out;
    EXPECT_TRUE(has(game.err, "replay: played as recorded: ")) << game.err;
    // The same route, the same bytes, however it was asked for.
    const Outcome again = levelcheck({"--export-replay", "again.replay", "--replay", "map.tmj"});
    ASSERT_EQ(again.status, 0) << again.out << again.err;
    EXPECT_EQ(slurp("again.replay"), slurp("shaft.replay"));
}

TEST(LevelCheck, ExportWritesNothingWithoutARoute) {
    const struct {
        const char* what;
        std::vector<std::string> args;
        int status;
        std::string says; // on stdout, or stderr for a bad command line
    } rows[] = {
        {"no route", {"--export-replay", "out.replay", "closed.tmj"}, 2, "no route out through the top"},
        {"a pack", {"--export-replay", "out.replay", "pack.json"}, 64, "pack.json is a pack"},
        {"no file named", {"closed.tmj", "--export-replay"}, 64, "usage: "},
        {"a folder that is not there", {"--export-replay", "nowhere/out.replay", "shaft.tmj"}, 4, "export: "},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        ScratchDir dir;
        write_file("shaft.tmj", level(SHAFT));
        write_file("closed.tmj", level({"####", "#@.#", "####"}));
        write_file("pack.json", "{\"name\": \"P\", \"levels\": [{\"name\": \"Up\", \"map\": \"shaft.tmj\"}]}");
        const Outcome r = levelcheck(row.args);
        EXPECT_EQ(r.status, row.status) << r.out << r.err;
        EXPECT_TRUE(has(row.status == 64 ? r.err : r.out, row.says)) << r.out << r.err;
        EXPECT_FALSE(std::ifstream("out.replay").good());
        EXPECT_FALSE(std::ifstream("nowhere/out.replay").good());
    }
}
