// levelcheck as a level designer meets it: its exit codes, the same report
// on every run, its stop on Ctrl-C, its lint, and its window without sound.
#include <gtest/gtest.h>

#include <chrono>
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

// Runs levelcheck (the one in `dir`) in the current directory with `env`
// added ("NAME=value", or "NAME" to remove it); sends `sig` after `after`
// seconds when given.
Outcome levelcheck(const std::vector<std::string>& args, const std::vector<std::string>& env = {}, int sig = 0,
                   double after = 0, const std::string& dir = TOOL_DIR) {
    const std::string exe = dir + "levelcheck";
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
         "no route: the player does not come to rest at the spawn (it falls on from (24, 23) px, cell (1, 1))"},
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
// count. Progress is for a terminal only. The optimised build, where a value
// left uninitialised is likeliest to differ, and the search is quick.
TEST(LevelCheck, SameReportEveryRun) {
    ScratchDir dir;
    // A route of four shots, three of them off a wall.
    write_file("map.tmj", level({"#....#", "#....#", "#....#", "#....#", "#.####", "#....#", "#....#", "#....#",
                                 "#....#", "##...#", "#@...#", "######"}));
    const Outcome first = levelcheck({"--picture", "map.tmj"}, {}, 0, 0, RELEASE_DIR);
    const Outcome second = levelcheck({"--picture", "map.tmj"}, {}, 0, 0, RELEASE_DIR);
    ASSERT_EQ(first.status, 0) << first.out;
    EXPECT_EQ(first.out, second.out);
    EXPECT_TRUE(has(first.out, "  # brick  . empty")) << "the picture's legend";
    EXPECT_EQ(first.err.find("searching"), std::string::npos) << first.err;
}

// A search of the shipped level with its way out bricked up runs for half a
// minute or more; each stop ends it at once with what was found so far.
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
        {"SIGINT", {"closed.tmj"}, SIGINT, "stopped by SIGINT before the search ended"},
        {"SIGTERM", {"closed.tmj"}, SIGTERM, "stopped by SIGTERM before the search ended"},
        {"--max-seconds", {"--max-seconds", "1", "closed.tmj"}, 0, "stopped by --max-seconds before the search ended"},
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
