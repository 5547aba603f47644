// bench: measures what the game costs against the same picture drawn by a
// bare SDL program, and against the floors (the framework's empty frame, the
// bare SDL loop), and writes the table.
//
//   bench [--out FILE] [--quick]
//
// Every figure comes from a child process, since the framework starts once
// per process and each renderer needs its own start: the software renderer
// on the dummy video driver and GL on the offscreen driver (Mesa through
// EGL). The game's side is this program again in a "probe-..." mode (see
// probes.cpp); the reference is bench_reference beside it (reference.cpp),
// which plays back the game's frames from a display list the game side
// recorded. Every child runs with the allocation counter preloaded
// (alloc_count.cpp). The shipped level is the res/map.tmj next to this
// executable; the other grids, and the display lists, are made in a scratch
// directory that is removed again. Children's diagnostics go to bench.log
// beside the executable.
//
// The table goes to stdout as Markdown, and to FILE too when given.
// --quick shortens every run, for trying the tool out; its figures are rough.
// Exit status: 0 when every figure was measured and every picture matched,
// 1 otherwise.
#include "bench.hpp"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <string>
#include <vector>

#include <fcntl.h>
#include <limits.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>

#include "Map.hpp"
#include "levels.hpp"

namespace {

// One way to start a child: run_child turns these names into SDL environment variables, so the
// choice is made in the child alone and this process keeps its own environment.
struct Driver {
    const char* name;
    const char* video;
    const char* render; // null: SDL picks the first accelerated renderer
};

// The order matters. The index into this table also picks the entry in the per-driver arrays of
// Measurements and in the frame targets, and the report reads entry 0 as software and entry 1 as
// GL.
const Driver DRIVERS[] = {
    {"software", "dummy", "software"},
    {"GL", "offscreen", nullptr},
};
// Must equal the number of entries in DRIVERS, since it sizes the result arrays and bounds the
// loops over them.
const int DRIVER_COUNT = 2;

// A child killed by this alarm has hung (a binding window that never
// closes, say); its figures are then missing from the table. The long fall
// gets longer: an hour of updates is a lot of work if its cost grows.
const unsigned CHILD_TIMEOUT_S = 120;
const unsigned FALL_TIMEOUT_S = 900;

// The sizes of the measurements. The defaults are the full run; parse_args replaces them with
// smaller ones for --quick.
struct Settings {
    long frames = 1000;        // measured game frames per run, and as many empty ones
    int rounds = 15;           // paired rounds of frame work: game, references, in turns
    long growth_frames = 400;
    double paced_s = 8;
    int paced_rounds = 3;      // game and same picture, taking turns
    double menu_s = 3;
    int start_runs = 10;
    // Kept as text because each entry is used twice as it stands: as an argument to probe-fall and
    // as the end of the keys it answers with, so "10" is read back from fall_speed_10, fall_y_10
    // and fall_us_10.
    std::vector<std::string> fall_minutes = {"1", "10", "60"};
    bool quick = false;
    const char* out_path = nullptr; // also write the table here
};

// This program's path and its folder. find_programs fills them in, so it has to succeed before the
// first run_child.
std::string g_exe, g_bin;
// The children's stderr and a line for each command go here. It is opened by find_programs and
// stays open until the program ends.
int g_log = -1;

// What one child answered. A default Result is a failed one without figures, so a measurement that
// was skipped reads as "n/a" in the table and not as zero.
struct Result {
    bool ok = false;
    std::map<std::string, std::string> kv;
    // Taken from bench::now_ns just before the fork. StartRuns subtracts it from the times the
    // child prints, so both must be nanoseconds of the same clock.
    uint64_t t_spawn = 0;
    long maxrss_kb = 0;

    // A missing key gives NaN, which passes through the arithmetic and comes out of fmt as "n/a".
    // A value that is present but is not a number reads as 0, as atof does.
    double num(const char* key) const {
        auto it = kv.find(key);
        return it == kv.end() ? NAN : std::atof(it->second.c_str());
    }
    std::string text(const char* key) const {
        auto it = kv.find(key);
        return it == kv.end() ? std::string("?") : it->second;
    }
};

// The game's side is this program; the reference is bench_reference.
enum Program { GAME, REFERENCE };

// Runs one child to its end and collects its answer: it starts the program with the driver's
// environment in cwd, reads its stdout through a pipe, waits for it and splits the output into
// keys and values. It blocks until the child is done, so children never overlap. A failure to
// start, a nonzero exit, a signal or an "error" line leaves ok false. The level a game probe plays
// is decided by cwd.
Result run_child(const std::vector<std::string>& args, const Driver& d, const std::string& cwd,
                 Program program = GAME, unsigned timeout_s = CHILD_TIMEOUT_S) {
    Result r;
    const std::string exe = program == GAME ? g_exe : g_bin + "/bench_reference";
    // The failure message below prints this line from its fourth character on, so the "== " in
    // front must stay three characters long.
    std::string line = std::string("== [") + d.name + "] in " + cwd + ": " + exe.substr(exe.rfind('/') + 1);
    for (const std::string& a : args) line += " " + a;
    dprintf(g_log, "%s\n", line.c_str());

    // The pointers lead into exe and args, which live until the function returns. The list is
    // built before the fork, so the child has only to pass it on; execv needs the null at the end.
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(exe.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    int fds[2];
    // Close-on-exec drops the child's two original descriptors at exec. The copy that dup2 puts on
    // descriptor 1 does not inherit the flag, so the child is left with just that one write end.
    if (pipe2(fds, O_CLOEXEC) != 0) return r;
    // Read before the fork, so that start-up times include the cost of the fork and the exec.
    r.t_spawn = bench::now_ns();
    pid_t pid = fork();
    if (pid < 0) {
        close(fds[0]);
        close(fds[1]);
        return r;
    }
    if (pid == 0) {
        // This process has started no threads, so the environment calls
        // are safe between fork and exec.
        dup2(fds[1], 1);
        // dup2 clears close-on-exec on the copy, so the log stays open as the child's stderr
        // although g_log itself is closed at exec.
        dup2(g_log, 2);
        // _exit leaves without running exit handlers or flushing the stdio buffers copied from the
        // parent, which could otherwise be written twice.
        if (chdir(cwd.c_str()) != 0) _exit(127);
        setenv("SDL_VIDEODRIVER", d.video, 1);
        // Where the driver leaves the choice to SDL, a value inherited from the shell has to be
        // removed, or it would pick the renderer instead.
        if (d.render)
            setenv("SDL_RENDER_DRIVER", d.render, 1);
        else
            unsetenv("SDL_RENDER_DRIVER");
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        // Set after the fork, so the counter is loaded into the children and not into this
        // process. The path is absolute, as g_bin comes from /proc/self/exe, and still holds after
        // the chdir.
        setenv("LD_PRELOAD", (g_bin + "/libbench_alloc.so").c_str(), 1);
        alarm(timeout_s); // survives exec
        execv(argv[0], argv.data());
        // Reached only when execv failed; the status of 127 then makes the result a failed one.
        _exit(127);
    }
    // The parent must give up its own write end, or the read loop would never see the end of the
    // output.
    close(fds[1]);
    std::string out;
    char buf[4096];
    // The output is drained before the wait. A child that filled the pipe while the parent was
    // already waiting for its exit would block, and neither side could go on.
    for (;;) {
        ssize_t n = read(fds[0], buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        out.append(buf, (size_t)n);
    }
    close(fds[0]);
    int status = 0;
    // wait4 is used because it also fills in the resource usage of this one child, where getrusage
    // would give the largest peak among the children waited for so far.
    rusage ru{};
    while (wait4(pid, &status, 0, &ru) < 0 && errno == EINTR) {
    }
    // Linux gives the peak resident size in kilobytes.
    r.maxrss_kb = ru.ru_maxrss;

    // One line is one figure, cut at its first space: "game_med 412.5" becomes key game_med with
    // value "412.5", and a value may hold spaces of its own. A line without a space is dropped, a
    // repeated key keeps its last value, and a last line without a newline still counts.
    size_t pos = 0;
    while (pos < out.size()) {
        size_t end = out.find('\n', pos);
        if (end == std::string::npos) end = out.size();
        std::string l = out.substr(pos, end - pos);
        size_t sp = l.find(' ');
        if (sp != std::string::npos) r.kv[l.substr(0, sp)] = l.substr(sp + 1);
        pos = end + 1;
    }
    // A probe can exit with 0 and still report a line with the key "error"; that counts as a
    // failure too.
    r.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0 && !r.kv.count("error");
    // The reason given is the child's own error text if it sent one, else the name of the signal,
    // else just "exit status". A child stopped by its alarm shows up as a signal.
    if (!r.ok) {
        std::fprintf(stderr, "bench: %s failed (%s); see %s/bench.log\n", line.c_str() + 3,
                     r.kv.count("error")  ? r.text("error").c_str()
                     : WIFSIGNALED(status) ? strsignal(WTERMSIG(status))
                                           : "exit status",
                     g_bin.c_str());
    }
    return r;
}

double median(std::vector<double> v) { return bench::percentile(std::move(v), 0.5); }

// --- level generation ------------------------------------------------------

// Beyond this sum of column and row the wave's phase starts out negative,
// and a solid cell there asks for a tile below 0, which is refused (and
// left out unasked after its first frame) until the clock has caught up.
// Solid cells stop short of it, so the grids measure drawing, not refusing.
const int WAVE_REACH = 1024;

// A grid in the pattern of the shipped level, any size: walls down both
// sides, shelves every 16 rows, one decoration in eleven cells, the spawn at
// row 62 over a full floor, so the camera sees the flight as it does there.
// With open_bottom there is no floor and no shelf below the spawn: the
// player falls out of the map for good.
bool write_grid(const std::string& dir, int w, int h, bool open_bottom = false) {
    // Row by row: the cell at column x and row y is at y * w + x. The cast makes the product a
    // size_t before it is multiplied.
    std::vector<int32_t> cells((size_t)w * h, 0);
    for (int y = 0; y < h; y++) {
        for (int x = 0; x < w; x++) {
            int32_t& c = cells[(size_t)y * w + x];
            // Row 63 is a full floor. The other rows with y % 16 == 15 are shelves with a gap
            // wherever x % 8 is 3, so row 15 is open at columns 3, 11, 19 and so on.
            const bool floor = y == 63 || (y % 16 == 15 && x % 8 != 3);
            // The side walls are kept in either mode. With open_bottom the shelves at rows 15, 31
            // and 47 stay, and the floor at 63 and the shelves below it are left out. Past
            // WAVE_REACH the cell gets 11 instead of the solid value: in a grid 256 wide, the
            // right wall (x = 255) changes at row 769, where the sum is 1024.
            if (x == 0 || x == w - 1 || (floor && !(open_bottom && y > 62)))
                c = x + y < WAVE_REACH ? CELL_SOLID : 11;
            else if ((x * 7 + y * 13) % 11 == 0)
                c = (x + y) % 2 ? 11 : 21;
        }
    }
    // Written last, so it replaces whatever the pattern put there. The grid must have at least 63
    // rows; in one 16 wide the spawn is at column 8, index 62 * 16 + 8 = 1000.
    cells[(size_t)62 * w + w / 2] = CELL_SPAWN;

    // mkdir fails on a directory that already exists, so each grid needs a fresh name under the
    // scratch directory.
    if (mkdir(dir.c_str(), 0700) != 0 || mkdir((dir + "/res").c_str(), 0700) != 0) return false;
    return testing_support::write_text(dir + "/res/map.tmj", testing_support::map_json(cells, w, h));
}

// Goes from the inside out, because rmdir removes only empty directories. For the same reason main
// can remove the scratch directory only after the grids are gone.
void remove_grid(const std::string& dir) {
    unlink((dir + "/res/map.tmj").c_str());
    rmdir((dir + "/res").c_str());
    rmdir(dir.c_str());
}

// --- report ----------------------------------------------------------------

std::string fmt(double v, int prec) {
    // The one place where a missing figure turns into text; the report hands its NaNs here without
    // checking them first.
    if (std::isnan(v)) return "n/a";
    char b[64];
    std::snprintf(b, sizeof b, "%.*f", prec, v);
    return b;
}

std::string ratio(double a, double b) {
    // A reference of zero or less has no meaningful ratio, and the check also keeps a division by
    // zero out of the table.
    if (std::isnan(a) || std::isnan(b) || b <= 0) return "n/a";
    return fmt(a / b, 2) + "×";
}

// measured is looked at first: comparing NaN with a target gives false, which would otherwise show
// a missing figure as a missed target.
std::string verdict(bool measured, bool met) { return !measured ? "n/a" : met ? "yes" : "**no**"; }

std::string machine_line() {
    std::string cpu = "unknown CPU";
    if (FILE* f = std::fopen("/proc/cpuinfo", "r")) {
        char l[512];
        while (std::fgets(l, sizeof l, f)) {
            // Only the first processor's entry is used; the loop ends there.
            if (std::strncmp(l, "model name", 10) != 0) continue;
            const char* c = std::strchr(l, ':');
            // Skips the colon and the space after it. The erase below then cuts the newline and
            // trailing spaces.
            if (c) cpu = c + 2;
            cpu.erase(cpu.find_last_not_of(" \n") + 1);
            break;
        }
        std::fclose(f);
    }
    utsname u{};
    uname(&u);
    return cpu + ", " + std::to_string(sysconf(_SC_NPROCESSORS_ONLN)) + " cores, " + u.sysname + " " +
           u.release;
}

// The 1, 5 and 15 minute load averages: other work on the machine shows in
// every figure here.
std::string load_line() {
    std::string l = "?";
    if (FILE* f = std::fopen("/proc/loadavg", "r")) {
        double a = 0, b = 0, c = 0;
        // The figures are used only when all three were read; otherwise the line stays "?".
        if (std::fscanf(f, "%lf %lf %lf", &a, &b, &c) == 3) l = fmt(a, 2) + " " + fmt(b, 2) + " " + fmt(c, 2);
        std::fclose(f);
    }
    return l;
}

std::string date_line() {
    time_t t = time(nullptr);
    char b[64];
    strftime(b, sizeof b, "%Y-%m-%d %H:%M %Z", localtime(&t));
    return b;
}

struct Grid {
    int w, h;
};
// From one grid to the next both sides grow by four, so the cells grow by sixteen: 1024, 16384,
// 262144. report_growth takes the first as the smallest and the last as the largest.
const Grid GRIDS[] = {{16, 64}, {64, 256}, {256, 1024}};
const int GRID_COUNT = 3;

// The start-up runs of one program, split into stages. The vectors grow together, so the same
// index in each is the same run; failed runs are only counted and leave no entry.
struct StartRuns {
    std::vector<double> total, to_main, to_ready, to_frame, wait, unwaited, rss_mib;
    int failed = 0;

    // The child prints nanoseconds, and dividing by 1e6 gives milliseconds. With the spawn at 0,
    // main at 20 ms, ready at 120 and the first frame at 136, the stages are 20, 100 and 16 and
    // the total is 136; a reported wait of 10 leaves 126 unwaited.
    void add(const Result& r) {
        double t_main = r.num("t_main"), t_ready = r.num("t_ready"), t_frame = r.num("t_frame");
        if (!r.ok || std::isnan(t_frame)) {
            failed++;
            return;
        }
        double spawn = (double)r.t_spawn;
        total.push_back((t_frame - spawn) / 1e6);
        to_main.push_back((t_main - spawn) / 1e6);
        to_ready.push_back((t_ready - t_main) / 1e6);
        to_frame.push_back((t_frame - t_ready) / 1e6);
        double w = r.num("wait_ms");
        // A program that reports no wait is taken to have had none. An entry is still added, which
        // keeps the vectors the same length.
        if (std::isnan(w)) w = 0.0;
        wait.push_back(w);
        unwaited.push_back(total.back() - w);
        rss_mib.push_back((double)r.maxrss_kb / 1024.0);
    }
};

// One program's runs over the rounds: runs[i] was taken in round i.
struct Rounds {
    std::vector<Result> runs;
    // No runs at all counts as a failure, so a measurement that never took place cannot pass.
    bool ok() const {
        for (const Result& r : runs)
            if (!r.ok) return false;
        return !runs.empty();
    }
    // The median over the runs that succeeded and reported the key. One failed round therefore
    // does not blank the figure, but ok() is then false and the verdict reads "n/a".
    double med(const char* key) const {
        std::vector<double> v;
        for (const Result& r : runs)
            if (r.ok && !std::isnan(r.num(key))) v.push_back(r.num(key));
        return v.empty() ? NAN : median(v);
    }
    // Taken from the first run only; it serves for facts that describe the setup, such as the
    // renderer's name.
    std::string text(const char* key) const { return runs.empty() ? "?" : runs[0].text(key); }
};

// A figure over rounds: its median, the middle half and the whole range.
struct Spread {
    size_t n = 0;
    double med = NAN, q1 = NAN, q3 = NAN, lo = NAN, hi = NAN;
};

// Without values n stays 0 and the rest NaN, and the text functions check n for that. A single
// value gives the same number five times. Percentiles 0 and 1 are the lowest and the highest
// value.
Spread spread_of(const std::vector<double>& v) {
    Spread s;
    s.n = v.size();
    if (v.empty()) return s;
    s.med = bench::percentile(v, 0.5);
    s.q1 = bench::percentile(v, 0.25);
    s.q3 = bench::percentile(v, 0.75);
    s.lo = bench::percentile(v, 0.0);
    s.hi = bench::percentile(v, 1.0);
    return s;
}

// Round by round, a's key over b's key, from the rounds where both ran:
// the two ran one after the other, so the machine was the same for both.
Spread paired_ratio(const Rounds& a, const char* akey, const Rounds& b, const char* bkey) {
    // Rounds are matched by index, which works because a failed run is stored as well and keeps
    // its place; such a pair is then left out here.
    std::vector<double> v;
    for (size_t i = 0; i < a.runs.size() && i < b.runs.size(); i++) {
        const double x = a.runs[i].num(akey), y = b.runs[i].num(bkey);
        if (a.runs[i].ok && b.runs[i].ok && !std::isnan(x) && !std::isnan(y) && y > 0) v.push_back(x / y);
    }
    return spread_of(v);
}

// How many check frames two runs hashed, and how many of those differ.
struct Match {
    int compared = 0, differing = 0;
    // Having nothing to compare is not a match, so a recording without hashes fails the check.
    bool same() const { return compared > 0 && differing == 0; }
};

// Walks the hashes of a, so a is the run that sets the standard, here the recording. A frame that
// b did not hash counts as differing; one that only b hashed goes unnoticed.
Match compare_hashes(const Result& a, const Result& b) {
    Match m;
    for (const auto& kv : a.kv) {
        if (kv.first.compare(0, 5, "hash_") != 0) continue;
        m.compared++;
        auto it = b.kv.find(kv.first);
        m.differing += it == b.kv.end() || it->second != kv.second;
    }
    return m;
}

// --- the measurements ------------------------------------------------------

// The three programs of a frame-work round. The references play back the
// game's recorded frames: SAME makes every call the game makes that changes
// a pixel, every tile copy included, as the game does; CULL also leaves out
// the tile copies that land wholly off the screen, the floor a drawing that
// culled would reach. The game itself does not cull.
enum Side { SIDE_GAME, SIDE_SAME, SIDE_CULL, SIDES };

// The frame work on one driver. measure_frame_work fills it in, and the paced and start-up
// measurements read the list's path from it, so the file has to outlast them.
struct FrameWork {
    std::string list;             // the recorded frames, in the scratch directory
    Result record;                // the game's recording run
    Result check[SIDES];          // the references' pictures of it (SIDE_GAME unused)
    Match match[SIDES];
    Rounds sides[SIDES];
    bool same_frames = false;     // every timed game run ended in the recorded state
};

// The last name in each of these enums is the number of kinds and sizes the arrays; a new kind
// goes before it.
enum { PACED_GAME, PACED_SAME, PACED_FRAME, PACED_BARE, PACED_KINDS };
enum { START_GAME, START_SAME, START_BARE, START_KINDS };

// Everything the report is made from. The measure functions fill in their own parts, and what they
// do not reach keeps its default and shows as missing.
struct Measurements {
    std::string load_start;
    FrameWork frames[DRIVER_COUNT];
    Result growth[GRID_COUNT][DRIVER_COUNT], growth_count[GRID_COUNT];
    Rounds paced[DRIVER_COUNT][PACED_KINDS];
    Result menu[DRIVER_COUNT];
    StartRuns start[DRIVER_COUNT][START_KINDS];
    Result fall, lookup;
    // Starts true and is only ever cleared, so one failure anywhere is enough to make the exit
    // status 1, while the remaining measurements still run.
    bool all_ok = true;
};

// Progress goes to stderr because stdout carries the table.
void note(const std::string& what) { std::fprintf(stderr, "bench: %s\n", what.c_str()); }

// The game's frames as a display list and the references' pictures of it;
// then the paired rounds, each running the game and both references one
// after another, in the reverse order every other round so that neither
// side always runs first.
void measure_frame_work(const Settings& s, const std::string& scratch, Measurements& m) {
    const std::string frames_arg = std::to_string(s.frames);
    for (int d = 0; d < DRIVER_COUNT; d++) {
        const char* dn = DRIVERS[d].name;
        FrameWork& fw = m.frames[d];
        fw.list = scratch + "/frames-" + dn + ".dl";
        note(std::string("recording the game's frames, ") + dn);
        // The third argument asks for the recording; the timed runs below leave it out and so
        // measure the game without it. This run has to come first, as both references read the
        // list it writes.
        fw.record = run_child({"probe-frames", frames_arg, fw.list}, DRIVERS[d], g_bin);
        fw.check[SIDE_SAME] = run_child({"check", fw.list}, DRIVERS[d], g_bin, REFERENCE);
        fw.check[SIDE_CULL] = run_child({"check", fw.list, "cull"}, DRIVERS[d], g_bin, REFERENCE);
        for (int side : {SIDE_SAME, SIDE_CULL}) {
            fw.match[side] = compare_hashes(fw.record, fw.check[side]);
            // A reference that draws fast but wrong would make the ratios meaningless, so a
            // picture that differs fails the whole run, although the timing still goes ahead.
            m.all_ok &= fw.record.ok && fw.check[side].ok && fw.match[side].same();
        }
        note(std::string("frame work, ") + dn + ", " + std::to_string(s.rounds) + " paired rounds");
        for (int round = 0; round < s.rounds; round++) {
            const int order[SIDES] = {SIDE_GAME, SIDE_SAME, SIDE_CULL};
            for (int k = 0; k < SIDES; k++) {
                // Even rounds run game, same, cull. Odd rounds index from the end, so k = 0 takes
                // order[2] and the row becomes cull, same, game.
                const int side = order[round % 2 ? SIDES - 1 - k : k];
                Result r = side == SIDE_GAME
                               ? run_child({"probe-frames", frames_arg}, DRIVERS[d], g_bin)
                               : run_child(side == SIDE_SAME ? std::vector<std::string>{"frames", fw.list, "10"}
                                                             : std::vector<std::string>{"frames", fw.list, "10", "cull"},
                                           DRIVERS[d], g_bin, REFERENCE);
                // Stored even when the run failed: paired_ratio relies on index i being round i on
                // each side.
                fw.sides[side].runs.push_back(r);
            }
        }
        for (const Rounds& r : fw.sides) m.all_ok &= r.ok();
        // The timed runs drew the recorded frames if they ended where it did.
        fw.same_frames = fw.record.ok && fw.sides[SIDE_GAME].ok();
        // The end position and tick are compared as printed text, so the last digit counts too.
        // Timings from runs that drew other frames than the recording could not be set against
        // references that play it back.
        for (const Result& r : fw.sides[SIDE_GAME].runs)
            for (const char* k : {"end_x", "end_y", "end_tick"})
                fw.same_frames = fw.same_frames && r.text(k) == fw.record.text(k);
        m.all_ok &= fw.same_frames;
    }
}

// Growth: tile counts from a recording pass, frame work from a timed one.
void measure_growth(const Settings& s, const std::string& scratch, Measurements& m) {
    for (int g = 0; g < GRID_COUNT; g++) {
        std::string dir = scratch + "/grid" + std::to_string(g);
        if (!write_grid(dir, GRIDS[g].w, GRIDS[g].h)) {
            std::fprintf(stderr, "bench: cannot write %s/res/map.tmj\n", dir.c_str());
            m.all_ok = false;
            // The results of this grid keep their defaults, so its row is still printed, with
            // "n/a" in it.
            continue;
        }
        const std::string gf = std::to_string(s.growth_frames);
        note("growth " + std::to_string(GRIDS[g].w) + "x" + std::to_string(GRIDS[g].h));
        // The list goes to /dev/null: this pass is wanted only for the tile counts. The timed runs
        // below do not record, so the counting does not weigh on their figures. The grid is chosen
        // by passing dir as the working directory.
        m.growth_count[g] = run_child({"probe-frames", gf, "/dev/null"}, DRIVERS[0], dir);
        m.all_ok &= m.growth_count[g].ok;
        for (int d = 0; d < DRIVER_COUNT; d++) {
            m.growth[g][d] = run_child({"probe-frames", gf}, DRIVERS[d], dir);
            m.all_ok &= m.growth[g][d].ok;
        }
        // Each run_child has waited for its child, so no process is still using the grid.
        remove_grid(dir);
    }
}

// Paced play: the game and the same picture taking turns, then the two
// floors.
void measure_paced(const Settings& s, Measurements& m) {
    for (int d = 0; d < DRIVER_COUNT; d++) {
        const std::string secs = fmt(s.paced_s, 3);
        // The file written by measure_frame_work, which therefore has to run before this.
        const std::string& list = m.frames[d].list;
        Rounds* paced = m.paced[d];
        note(std::string("paced, ") + DRIVERS[d].name);
        // Each round adds one run to both lists, so that the report can pair game and reference by
        // index.
        for (int round = 0; round < s.paced_rounds; round++) {
            paced[PACED_GAME].runs.push_back(run_child({"probe-paced", "game", secs}, DRIVERS[d], g_bin));
            paced[PACED_SAME].runs.push_back(run_child({"paced", "same", list, secs}, DRIVERS[d], g_bin, REFERENCE));
        }
        // The floors are run once and get no ratio; the median of one run is that run's figure.
        paced[PACED_FRAME].runs.push_back(run_child({"probe-paced", "frame", secs}, DRIVERS[d], g_bin));
        paced[PACED_BARE].runs.push_back(run_child({"paced", "bare", list, secs}, DRIVERS[d], g_bin, REFERENCE));
        for (int k = 0; k < PACED_KINDS; k++) m.all_ok &= paced[k].ok();
    }
}

void measure_menu(const Settings& s, Measurements& m) {
    for (int d = 0; d < DRIVER_COUNT; d++) {
        note(std::string("binding window, ") + DRIVERS[d].name);
        // fmt writes the seconds with three decimals, so 3 is passed as "3.000".
        m.menu[d] = run_child({"probe-menu", fmt(s.menu_s, 3)}, DRIVERS[d], g_bin);
        m.all_ok &= m.menu[d].ok;
    }
}

// Start-up, the three programs taking turns.
void measure_start(const Settings& s, Measurements& m) {
    for (int d = 0; d < DRIVER_COUNT; d++) {
        const std::string& list = m.frames[d].list;
        StartRuns* start = m.start[d];
        note(std::string("start-up, ") + DRIVERS[d].name);
        // Taking turns spreads a slow spell of the machine over the three programs instead of
        // putting it on one of them.
        for (int run = 0; run < s.start_runs; run++) {
            start[START_GAME].add(run_child({"probe-start"}, DRIVERS[d], g_bin));
            start[START_SAME].add(run_child({"start", "same", list}, DRIVERS[d], g_bin, REFERENCE));
            start[START_BARE].add(run_child({"start", "bare", list}, DRIVERS[d], g_bin, REFERENCE));
        }
        for (int k = 0; k < START_KINDS; k++) m.all_ok &= start[k].failed == 0;
    }
}

// A long fall out of an open-bottomed level, updates only; then the
// repeated image lookup.
void measure_fall_and_lookup(const Settings& s, const std::string& scratch, Measurements& m) {
    std::string dir = scratch + "/fall";
    // If the grid cannot be written, m.fall keeps its default, which is a failure, and the check
    // after this block clears all_ok.
    if (write_grid(dir, 16, 64, true)) {
        note("long fall");
        std::vector<std::string> args = {"probe-fall"};
        args.insert(args.end(), s.fall_minutes.begin(), s.fall_minutes.end());
        m.fall = run_child(args, DRIVERS[0], dir, GAME, FALL_TIMEOUT_S);
        remove_grid(dir);
    }
    m.all_ok &= m.fall.ok;
    note("image lookup");
    m.lookup = run_child({"probe-lookup"}, DRIVERS[0], g_bin);
    m.all_ok &= m.lookup.ok;
}

// --- the report --------------------------------------------------------------

struct Report {
    std::string md;
    void add(const std::string& l) { md += l + "\n"; }
};

std::string target_text(double t) { return "≤ " + fmt(t, 2) + "×"; }

// Middle half first, then the whole range, for example "1.10–1.20; 1.05–1.40", in the order the
// summary's column heading gives.
std::string spread_text(const Spread& s) {
    if (s.n == 0) return "n/a";
    return fmt(s.q1, 2) + "–" + fmt(s.q3, 2) + "; " + fmt(s.lo, 2) + "–" + fmt(s.hi, 2);
}

std::string median_ratio(const Spread& s) { return s.n ? fmt(s.med, 2) + "×" : "n/a"; }

void report_header(Report& r, const Settings& s, const Measurements& m) {
    // Asks the library that is loaded now, not the headers this was built with; Mix_Linked_Version
    // does the same for the mixer. Neither needs SDL to be started.
    SDL_version v;
    SDL_GetVersion(&v);
    const SDL_version* mix = Mix_Linked_Version();
    auto ver = [](int a, int b, int c) {
        return std::to_string(a) + "." + std::to_string(b) + "." + std::to_string(c);
    };
    r.add("# Performance");
    r.add("");
    r.add(std::string("Measured by `script/bench` (Release build) on ") + date_line() + ".");
    r.add("");
    // load_line() is called while the report is being built, after the last measurement, so it
    // really is the load at the end; the one from the start was saved before the first child.
    r.add("- Machine: " + machine_line() + "; load average " + m.load_start + " at the start, " + load_line() +
          " at the end");
    r.add("- SDL " + ver(v.major, v.minor, v.patch) + ", SDL_mixer " + ver(mix->major, mix->minor, mix->patch) +
          ", audio on the dummy driver");
    for (int d = 0; d < DRIVER_COUNT; d++) {
        const Rounds& g = m.frames[d].sides[SIDE_GAME];
        std::string name = g.text("renderer");
        // The first test guards runs[0] when there are no runs. The GL text is added only when the
        // probe sent that key.
        if (g.runs.size() && g.runs[0].kv.count("gl")) name += " (" + g.text("gl") + ")";
        r.add(std::string("- ") + DRIVERS[d].name + ": video driver `" + DRIVERS[d].video + "`, renderer " + name);
    }
    if (s.quick) r.add("- **Quick run**: short samples, rough figures.");
    r.add("");
    r.add("The game side is the real game: `Game::init` on the level, its update and draw, the player kept");
    r.add("in flight (relaunched on landing or after 60 frames, so its trail is always being drawn).");
    r.add("The references are `bench_reference`, a program on bare SDL that draws the same pictures: the");
    r.add("game's frames are recorded as the SDL calls that made them, and the reference plays them back.");
    r.add("It comes in two kinds, and every table says which it shows:");
    r.add("");
    r.add("- **same calls**: every call of the game's that changes a pixel, every tile copy included, on the");
    r.add("  screen or not, as the game makes them (the same textures and blend mode, the same rotated");
    r.add("  sprites; one clear a frame, nothing set twice, plain copies where nothing turns, no clear of a");
    r.add("  window the picture covers). The frame-work targets are against this one.");
    r.add("- **culling floor**: the same, less the tile copies that land wholly off the screen: what a");
    r.add("  game that drew only the tiles touching the screen would reach. The game does not cull; this row");
    r.add("  shows what that costs, and has no target.");
    r.add("");
    r.add("Both references pump events and play the game's sounds at the same frames. The floors are the");
    r.add("framework's empty frame (`PLIM_CycleEvents`, `PLIM_DrawBegin`, `PLIM_DrawEnd`) and the bare SDL");
    r.add("loop (clear, present). GL here is Mesa's llvmpipe, a rasteriser on the CPU: its offscreen present");
    r.add("renders nothing by itself, so every GL frame ends with `glFinish`.");
    r.add("");
    r.add("Other work on the machine shows in every figure, so frame work is taken in " +
          std::to_string(s.rounds) + " paired rounds: each round");
    r.add("runs the game, then the same-calls reference, then the culling floor (the other way round every");
    r.add("other round), " + std::to_string(s.frames) +
          " frames each, and the ratio is taken within the round. The tables give the median");
    r.add("of the rounds' ratios and their spread: the middle half of the rounds, then the lowest and the highest.");
    r.add("Paced CPU is taken in " + std::to_string(s.paced_rounds) + " rounds the same way.");
    r.add("");
}

void report_summary(Report& r, const Settings& s, const Measurements& m) {
    (void)s;
    // Indexed like DRIVERS: 1.3 for software and 1.1 for GL. Reordering the drivers means
    // reordering these as well.
    const double FRAME_TARGET[DRIVER_COUNT] = {1.3, 1.1};
    const double PACED_TARGET = 1.3;
    r.add("## Summary");
    r.add("");
    r.add("| figure | renderer | reference | game | reference's | ratio, median of rounds | ratio spread: middle half; all | target | met |");
    r.add("|---|---|---|---|---|---|---|---|---|");
    for (int d = 0; d < DRIVER_COUNT; d++) {
        const char* dn = DRIVERS[d].name;
        const FrameWork& fw = m.frames[d];
        const Rounds& g = fw.sides[SIDE_GAME];
        for (int side : {SIDE_SAME, SIDE_CULL}) {
            const Rounds& ref = fw.sides[side];
            const bool same = side == SIDE_SAME;
            // The median of the ratios need not be the quotient of the two medians printed beside
            // it. Game times of 10, 20 and 30 against 10, 10 and 30 give the ratios 1, 2 and 1 and
            // so a median of 1.00, while the medians 20 and 10 would give 2.00.
            const Spread q = paired_ratio(g, "game_med", ref, "ref_med");
            r.add(std::string("| frame work, median µs | ") + dn + " | " +
                  (same ? "same calls" : "culling floor") + " | " + fmt(g.med("game_med"), 1) + " | " +
                  fmt(ref.med("ref_med"), 1) + " | " + median_ratio(q) + " | " + spread_text(q) + " | " +
                  (same ? target_text(FRAME_TARGET[d]) + " | " +
                              verdict(g.ok() && ref.ok() && q.n > 0, q.med <= FRAME_TARGET[d])
                        : std::string(" | ")) +
                  " |");
        }
        // Has no target, so its last two columns are left blank.
        const Spread p99 = paired_ratio(g, "game_p99", fw.sides[SIDE_SAME], "ref_p99");
        r.add(std::string("| frame work, p99 µs | ") + dn + " | same calls | " + fmt(g.med("game_p99"), 1) + " | " +
              fmt(fw.sides[SIDE_SAME].med("ref_p99"), 1) + " | " + median_ratio(p99) + " | " + spread_text(p99) +
              " | | |");
    }
    for (int d = 0; d < DRIVER_COUNT; d++) {
        const Rounds& g = m.paced[d][PACED_GAME];
        const Rounds& ref = m.paced[d][PACED_SAME];
        const Spread q = paired_ratio(g, "cpu_percent", ref, "cpu_percent");
        r.add(std::string("| paced CPU, % of a core | ") + DRIVERS[d].name + " | same calls | " +
              fmt(g.med("cpu_percent"), 2) + " | " + fmt(ref.med("cpu_percent"), 2) + " | " + median_ratio(q) +
              " | " + spread_text(q) + " | " + target_text(PACED_TARGET) + " | " +
              verdict(g.ok() && ref.ok() && q.n > 0, q.med <= PACED_TARGET) + " |");
    }
    for (int d = 0; d < DRIVER_COUNT; d++) {
        const StartRuns* st = m.start[d];
        // Here the ratio is the quotient of two medians and not paired: StartRuns drops failed
        // runs, so the same index in two programs need not be the same turn.
        double gm = median(st[START_GAME].total), rm = median(st[START_SAME].total);
        r.add(std::string("| start-up to first frame, median ms | ") + DRIVERS[d].name + " | same calls | " +
              fmt(gm, 1) + " | " + fmt(rm, 1) + " | " + ratio(gm, rm) + " | | | |");
        // The game waits for a deadline before its first frame. Taking that wait out shows the
        // work alone, which the total can hide when a faster start only waits longer.
        double gu = median(st[START_GAME].unwaited), ru = median(st[START_SAME].unwaited);
        r.add(std::string("| start-up less the first deadline's wait, median ms | ") + DRIVERS[d].name +
              " | same calls | " + fmt(gu, 1) + " | " + fmt(ru, 1) + " | " + ratio(gu, ru) + " | | | |");
    }
    for (int d = 0; d < DRIVER_COUNT; d++) {
        const Rounds& g = m.paced[d][PACED_GAME];
        const Rounds& ref = m.paced[d][PACED_SAME];
        // The median over the rounds of each run's median interval; it meets the target from 15.5
        // to 16.5 ms.
        double gm = g.med("interval_med");
        r.add(std::string("| frame interval median / p99 / max, ms | ") + DRIVERS[d].name + " | same calls | " +
              fmt(gm, 2) + " / " + fmt(g.med("interval_p99"), 2) + " / " + fmt(g.med("interval_max"), 2) + " | " +
              fmt(ref.med("interval_med"), 2) + " / " + fmt(ref.med("interval_p99"), 2) + " / " +
              fmt(ref.med("interval_max"), 2) + " | | | median 16 ± 0.5 | " +
              verdict(g.ok(), std::fabs(gm - 16.0) <= 0.5) + " |");
    }
    // Against the bare loop: the same-picture program also holds its frames'
    // display list, which the game does not.
    for (int d = 0; d < DRIVER_COUNT; d++) {
        const Rounds* paced = m.paced[d];
        // The peak comes from the first paced run alone, since the bare loop also has just one.
        double gm = paced[PACED_GAME].runs.empty() ? NAN : (double)paced[PACED_GAME].runs[0].maxrss_kb / 1024.0;
        double bm = paced[PACED_BARE].runs.empty() ? NAN : (double)paced[PACED_BARE].runs[0].maxrss_kb / 1024.0;
        r.add(std::string("| peak resident after paced run, MiB | ") + DRIVERS[d].name + " | bare SDL loop | " +
              fmt(gm, 1) + " | " + fmt(bm, 1) + " | " + ratio(gm, bm) + " | | | |");
    }
    for (int d = 0; d < DRIVER_COUNT; d++) {
        double pc = m.menu[d].num("menu_percent");
        r.add(std::string("| binding window open, % of a core | ") + DRIVERS[d].name + " | | " + fmt(pc, 1) +
              " | | | | < 5 % | " + verdict(m.menu[d].ok, pc < 5.0) + " |");
    }
    const Result& l = m.lookup;
    // The target needs both halves: no allocation, and the same id returned in as many lookups as
    // were made, so a lookup that was cheap but gave another image does not pass.
    r.add("| allocations in " + fmt(l.num("calls"), 0) + " lookups of a loaded image | software | | " +
          fmt(l.num("allocations"), 0) + ", " + fmt(l.num("ns_per_lookup"), 1) + " ns each | | | | 0 | " +
          verdict(l.ok, l.num("allocations") == 0 && l.num("same_id") == l.num("calls")) + " |");
    r.add("");
}

void report_same_picture(Report& r, const Measurements& m) {
    r.add("## The same picture");
    r.add("");
    r.add("The game's render target and each reference's, read back and hashed at every 50th frame of the");
    r.add("recorded run (" + fmt(m.frames[0].record.num("recorded"), 0) + " frames on software, " +
          fmt(m.frames[1].record.num("recorded"), 0) + " on GL):");
    r.add("");
    for (int d = 0; d < DRIVER_COUNT; d++) {
        const FrameWork& fw = m.frames[d];
        std::string line = std::string("- ") + DRIVERS[d].name + ":";
        for (int side : {SIDE_SAME, SIDE_CULL}) {
            const Match& mt = fw.match[side];
            line += side == SIDE_SAME ? " same calls " : "; culling floor ";
            // A failed run is looked for first, because with no hashes compared the count of
            // differences would also be zero.
            line += !fw.record.ok || !fw.check[side].ok ? "not compared (a run failed)"
                    : mt.differing == 0 ? "all " + std::to_string(mt.compared) + " pixel-identical"
                                        : std::to_string(mt.differing) + " of " + std::to_string(mt.compared) +
                                              " **differ**";
        }
        r.add(line + "; the timed game runs " +
              (fw.same_frames ? "ended in the recorded run's state" : "**did not end in the recorded run's state**") +
              ".");
    }
    r.add("");
    const FrameWork& sw = m.frames[0];
    r.add("Per frame, the game hands SDL " + fmt(sw.record.num("tiles_handed"), 1) + " tile copies, of which " +
          fmt(sw.record.num("tiles_on_screen"), 1) + " fall on the screen. The same-calls reference makes " +
          fmt(sw.check[SIDE_SAME].num("copies_per_frame"), 1) + " copies a frame (tiles and sprites), the culling floor " +
          fmt(sw.check[SIDE_CULL].num("copies_per_frame"), 1) + ".");
    r.add("");
}

void report_floors(Report& r, const Measurements& m) {
    r.add("## Floors and allocations");
    r.add("");
    r.add("Frame work medians in µs (pacing off; for the frame work, the median over the rounds of each run's");
    r.add("median), paced CPU in per cent of a core, allocations per frame counted for the whole process");
    r.add("(the game, SDL, SDL_mixer, the drivers) by a preloaded counter.");
    r.add("");
    r.add("| renderer | figure | game | same calls | culling floor | empty framework frame | bare SDL loop |");
    r.add("|---|---|---|---|---|---|---|");
    for (int d = 0; d < DRIVER_COUNT; d++) {
        const char* dn = DRIVERS[d].name;
        // Each floor is measured inside the same processes as the frame work beside it: the game's
        // runs also report the empty framework frame (bare_), the same-calls runs the bare SDL
        // loop (loop_).
        const Rounds* fs = m.frames[d].sides;
        const Rounds* paced = m.paced[d];
        r.add(std::string("| ") + dn + " | frame work | " + fmt(fs[SIDE_GAME].med("game_med"), 1) + " | " +
              fmt(fs[SIDE_SAME].med("ref_med"), 1) + " | " + fmt(fs[SIDE_CULL].med("ref_med"), 1) + " | " +
              fmt(fs[SIDE_GAME].med("bare_med"), 1) + " | " + fmt(fs[SIDE_SAME].med("loop_med"), 1) + " |");
        // The culling reference has no paced run, hence the empty cell in its column.
        r.add(std::string("| ") + dn + " | paced CPU | " + fmt(paced[PACED_GAME].med("cpu_percent"), 2) + " | " +
              fmt(paced[PACED_SAME].med("cpu_percent"), 2) + " | | " +
              fmt(paced[PACED_FRAME].med("cpu_percent"), 2) + " | " + fmt(paced[PACED_BARE].med("cpu_percent"), 2) +
              " |");
        r.add(std::string("| ") + dn + " | allocations per frame | " + fmt(fs[SIDE_GAME].med("allocs_per_frame"), 2) +
              " | " + fmt(fs[SIDE_SAME].med("ref_allocs_per_frame"), 2) + " | " +
              fmt(fs[SIDE_CULL].med("ref_allocs_per_frame"), 2) + " | " +
              fmt(fs[SIDE_GAME].med("bare_allocs_per_frame"), 2) + " | " +
              fmt(fs[SIDE_SAME].med("loop_allocs_per_frame"), 2) + " |");
    }
    r.add("");
}

void report_frame_split(Report& r, const Measurements& m) {
    r.add("## Where a frame's time goes");
    r.add("");
    r.add("Medians in µs, pacing off. \"begin + draw\" is `PLIM_DrawBegin` and `Game::draw`; \"end\" is");
    r.add("`PLIM_DrawEnd` (scale into the window, present) and, on GL, the wait for the driver to finish.");
    r.add("SDL's render batching is on, so the drawing calls are queued as they are made and carried out");
    r.add("when the frame is presented: \"begin + draw\" is what handing them to SDL costs, \"end\" holds the drawing.");
    r.add("");
    r.add("| renderer | update | begin + draw | end | empty frame: events + begin | empty frame: end | entities |");
    r.add("|---|---|---|---|---|---|---|");
    for (int d = 0; d < DRIVER_COUNT; d++) {
        const Rounds& f = m.frames[d].sides[SIDE_GAME];
        r.add(std::string("| ") + DRIVERS[d].name + " | " + fmt(f.med("game_update_med"), 1) + " | " +
              fmt(f.med("game_draw_med"), 1) + " | " + fmt(f.med("game_present_med"), 1) + " | " +
              fmt(f.med("bare_begin_med"), 1) + " | " + fmt(f.med("bare_present_med"), 1) + " | " +
              fmt(f.med("entities"), 1) + " |");
    }
    r.add("");
    const Rounds& sw = m.frames[0].sides[SIDE_GAME];
    // The split is optional: when no successful run reports its keys the median is NaN and the
    // paragraph is left out.
    if (!std::isnan(sw.med("split_map_med"))) {
        r.add("Inside \"begin + draw\" on the software renderer, split where the first tile and the first sprite are");
        r.add("handed to SDL: `PLIM_DrawBegin` and the clear " + fmt(sw.med("split_clear_med"), 1) + " µs, the map's tiles " +
              fmt(sw.med("split_map_med"), 1) + " µs, the " + fmt(sw.med("entities"), 0) +
              " sprites (the player and its trail, rotated, with the aim line) " + fmt(sw.med("split_sprites_med"), 1) +
              " µs.");
        r.add("");
    }
    const Result& rec = m.frames[0].record;
    r.add("Level: " + fmt(rec.num("cells"), 0) + " cells, " + fmt(rec.num("drawn_cells"), 0) + " of them drawn; " +
          fmt(sw.med("frames"), 0) + " measured frames of each kind per run; the player in flight in " +
          fmt(100.0 * sw.med("in_flight"), 0) + " % of the game's frames.");
    r.add("");
}

void report_start(Report& r, const Settings& s, const Measurements& m) {
    r.add("## Start-up");
    r.add("");
    r.add("Medians in ms over " + std::to_string(s.start_runs) +
          " runs each, from starting the process to its first presented frame. The game");
    r.add("side does what `SDL_main` does up to its first `PLIM_DrawEnd`, which waits for the deadline one");
    r.add("period after `PLIM_Init`. The same-calls program opens the same window, renderer, target and");
    r.add("audio device, loads the same images and sounds and the first frame's list, and waits for its own");
    r.add("deadline one period after its renderer is ready; the bare loop presents at once.");
    r.add("");
    r.add("| renderer | program | to `main` | `main` to ready | ready to first frame | of it, deadline wait | total | "
          "peak resident MiB |");
    r.add("|---|---|---|---|---|---|---|---|");
    // In the order of the START_ names, which index it.
    static const char* const kind[START_KINDS] = {"game", "same calls", "bare SDL loop"};
    for (int d = 0; d < DRIVER_COUNT; d++) {
        for (int k = 0; k < START_KINDS; k++) {
            // The columns are medians taken one by one, so the stages in a row need not add up
            // exactly to its total.
            const StartRuns& sr = m.start[d][k];
            r.add(std::string("| ") + DRIVERS[d].name + " | " + kind[k] + " | " + fmt(median(sr.to_main), 1) + " | " +
                  fmt(median(sr.to_ready), 1) + " | " + fmt(median(sr.to_frame), 1) + " | " +
                  fmt(median(sr.wait), 0) + " | " + fmt(median(sr.total), 1) + " | " + fmt(median(sr.rss_mib), 1) +
                  (sr.failed ? " (" + std::to_string(sr.failed) + " failed)" : "") + " |");
        }
    }
    r.add("");
}

void report_fall(Report& r, const Settings& s, const Measurements& m) {
    r.add("## A long fall");
    r.add("");
    r.add("A level with no floor under the spawn: the player falls out of the map and keeps falling. The");
    r.add("updates run unpaced, without drawing, for the minutes of play given (62.5 updates a second);");
    r.add("at each mark, the median cost of the next 120 updates. The fall has no speed limit; once the");
    r.add("player's box is wholly below the grid, where nothing is solid, its moves skip the collision test");
    r.add("per pixel, so the cost no longer grows with the speed.");
    r.add("");
    r.add("| minutes of falling | speed, pixels per update | y, pixels | update, median µs |");
    r.add("|---|---|---|---|");
    // The keys are put together from the same strings that were passed to the probe. Each
    // temporary string lives to the end of its full expression, so the pointer from c_str() is
    // good for the call to num.
    for (const std::string& min : s.fall_minutes) {
        r.add("| " + min + " | " + fmt(m.fall.num(("fall_speed_" + min).c_str()), 0) + " | " +
              fmt(m.fall.num(("fall_y_" + min).c_str()), 0) + " | " +
              fmt(m.fall.num(("fall_us_" + min).c_str()), 1) + " |");
    }
    r.add("");
}

void report_growth(Report& r, const Measurements& m) {
    r.add("## Growth with the grid");
    r.add("");
    r.add("Generated grids in the shipped level's pattern (walls, shelves, decoration); the map visits every");
    r.add("cell each frame and hands each drawn one to SDL, on the screen or not. Solid cells stop where");
    r.add("column + row reaches " + std::to_string(WAVE_REACH) +
          ": beyond it the wave's phase starts out negative, and the tile drawing");
    r.add("refuses a solid cell there (with a log line, every frame) until the frame counter has caught up.");
    r.add("Tiles are per frame, on the software renderer's recording pass; frame work medians in µs.");
    r.add("");
    r.add("| grid | cells | tiles handed to SDL | tiles on screen | software | software empty frame | GL | GL empty frame |");
    r.add("|---|---|---|---|---|---|---|---|");
    for (int g = 0; g < GRID_COUNT; g++) {
        // Indexed by driver: gr[0] is software, gr[1] is GL.
        const Result* gr = m.growth[g];
        const Result& count = m.growth_count[g];
        r.add("| " + std::to_string(GRIDS[g].w) + " × " + std::to_string(GRIDS[g].h) + " | " +
              fmt(count.num("cells"), 0) + " | " + fmt(count.num("tiles_handed"), 0) + " | " +
              fmt(count.num("tiles_on_screen"), 0) + " | " + fmt(gr[0].num("game_med"), 1) + " | " +
              fmt(gr[0].num("bare_med"), 1) + " | " + fmt(gr[1].num("game_med"), 1) + " | " +
              fmt(gr[1].num("bare_med"), 1) + " |");
    }
    r.add("");
    const Result& small = m.growth_count[0];
    const Result& large = m.growth_count[GRID_COUNT - 1];
    // Working with the difference between the largest and the smallest grid cancels the part of a
    // frame's cost that does not depend on the grid.
    double dc = large.num("cells") - small.num("cells");
    double dt_handed = large.num("tiles_handed") - small.num("tiles_handed");
    for (int d = 0; d < DRIVER_COUNT; d++) {
        // The medians are in µs, and times 1000 gives ns. A rise of 2611.2 µs over 261120 more
        // cells would come out as 10.0 ns per cell.
        double dt = (m.growth[GRID_COUNT - 1][d].num("game_med") - m.growth[0][d].num("game_med")) * 1000.0;
        r.add(std::string("- ") + DRIVERS[d].name + ": " + fmt(dt / dc, 1) + " ns per cell, " +
              fmt(dt / dt_handed, 1) + " ns per tile handed to SDL (from the smallest grid to the largest).");
    }
    r.add("");
}

std::string report(const Settings& s, const Measurements& m) {
    Report r;
    report_header(r, s, m);
    report_summary(r, s, m);
    report_same_picture(r, m);
    report_floors(r, m);
    report_frame_split(r, m);
    report_start(r, s, m);
    report_fall(r, s, m);
    report_growth(r, m);
    return r.md;
}

// --- the run -------------------------------------------------------------------

// False after printing the usage.
bool parse_args(int argc, char** argv, Settings& s) {
    for (int i = 1; i < argc; i++) {
        // An --out that comes last, with no file after it, fails this test and ends in the usage
        // message like an unknown option.
        if (std::strcmp(argv[i], "--out") == 0 && i + 1 < argc) {
            s.out_path = argv[++i];
        } else if (std::strcmp(argv[i], "--quick") == 0) {
            // Sets the smaller sizes at once and leaves out_path alone, so the two options may
            // come in either order.
            s.quick = true;
            s.frames = 400;
            s.rounds = 3;
            s.paced_rounds = 1;
            s.growth_frames = 100;
            s.paced_s = 2;
            s.menu_s = 1;
            s.start_runs = 3;
            s.fall_minutes = {"1", "10"};
        } else {
            std::fprintf(stderr, "usage: %s [--out FILE] [--quick]\n", argv[0]);
            return false;
        }
    }
    return true;
}

// This program's path and folder, the reference and the counter beside it,
// and the children's log; false after saying what is missing.
bool find_programs() {
    char exe[PATH_MAX];
    // readlink does not end its result with a zero byte. One byte is held back for it, and it is
    // put in below.
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0) {
        std::perror("bench: /proc/self/exe");
        return false;
    }
    exe[n] = 0;
    g_exe = exe;
    g_bin = g_exe.substr(0, g_exe.rfind('/'));
    // Checked up front, so that a missing piece is reported by name at once and not as a string of
    // failed children later.
    for (const char* need : {"/res/map.tmj", "/bench_reference", "/libbench_alloc.so"}) {
        if (access((g_bin + need).c_str(), R_OK) != 0) {
            std::fprintf(stderr, "bench: no %s%s (build the bench target)\n", g_bin.c_str(), need);
            return false;
        }
    }
    // Emptied at each start, so it holds the latest run only. Close-on-exec keeps the extra
    // descriptor out of the children, which get it as their stderr instead.
    g_log = open((g_bin + "/bench.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (g_log < 0) {
        std::perror("bench: bench.log");
        return false;
    }
    return true;
}

bool write_report(const std::string& md, const char* path) {
    // The table is printed before the file is tried, so a path that cannot be written does not
    // cost the measurements.
    std::fputs(md.c_str(), stdout);
    if (!path) return true;
    FILE* f = std::fopen(path, "w");
    // The result of fclose matters: the text is buffered, and an error such as a full disk may
    // show only when it is flushed there.
    if (!f || std::fputs(md.c_str(), f) < 0 || std::fclose(f) != 0) {
        std::fprintf(stderr, "bench: cannot write %s\n", path);
        return false;
    }
    std::fprintf(stderr, "bench: wrote %s\n", path);
    return true;
}

} // namespace

int main(int argc, char** argv) {
    // The children started by run_child come in here and leave again before the options are
    // parsed. Without this first test, a probe would get the usage message instead of running.
    if (argc > 1 && std::strncmp(argv[1], "probe-", 6) == 0) return bench::run_probe(argc, argv);
    Settings s;
    if (!parse_args(argc, argv, s)) return 2;
    if (!find_programs()) return 1;
    // mkdtemp replaces the X's in place, so this has to be a writable array and not a pointer to a
    // literal.
    char scratch[] = "/tmp/prollo-bench-XXXXXX";
    if (!mkdtemp(scratch)) {
        std::perror("bench: scratch directory");
        return 1;
    }

    Measurements m;
    m.load_start = load_line();
    // Has to be the first measurement: measure_paced and measure_start play the display lists
    // recorded here.
    measure_frame_work(s, scratch, m);
    measure_growth(s, scratch, m);
    measure_paced(s, m);
    measure_menu(s, m);
    measure_start(s, m);
    measure_fall_and_lookup(s, scratch, m);
    // Only now are the lists no longer needed. They have to go before rmdir, which removes the
    // directory only when it is empty.
    for (const FrameWork& fw : m.frames) unlink(fw.list.c_str());
    rmdir(scratch);

    if (!write_report(report(s, m), s.out_path)) return 1;
    // The report is written even when something failed, with the gaps marked; the exit status then
    // tells a script that it is incomplete.
    return m.all_ok ? 0 : 1;
}
