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

struct Driver {
    const char* name;
    const char* video;
    const char* render; // null: SDL picks the first accelerated renderer
};

const Driver DRIVERS[] = {
    {"software", "dummy", "software"},
    {"GL", "offscreen", nullptr},
};
const int DRIVER_COUNT = 2;

// A child killed by this alarm has hung (a binding window that never
// closes, say); its figures are then missing from the table. The long fall
// gets longer: an hour of updates is a minute or more of work by itself.
const unsigned CHILD_TIMEOUT_S = 120;
const unsigned FALL_TIMEOUT_S = 900;

struct Settings {
    long frames = 2000;        // measured game frames per run, and as many empty ones
    int rounds = 3;            // game and reference runs, taking turns
    long growth_frames = 400;
    double paced_s = 8;
    int paced_rounds = 3;      // game and same picture, taking turns
    double menu_s = 3;
    int start_runs = 10;
    std::vector<std::string> fall_minutes = {"1", "10", "60"};
};

std::string g_exe, g_bin;
int g_log = -1;

struct Result {
    bool ok = false;
    std::map<std::string, std::string> kv;
    uint64_t t_spawn = 0;
    long maxrss_kb = 0;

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

Result run_child(const std::vector<std::string>& args, const Driver& d, const std::string& cwd,
                 Program program = GAME, unsigned timeout_s = CHILD_TIMEOUT_S) {
    Result r;
    const std::string exe = program == GAME ? g_exe : g_bin + "/bench_reference";
    std::string line = std::string("== [") + d.name + "] in " + cwd + ": " + exe.substr(exe.rfind('/') + 1);
    for (const std::string& a : args) line += " " + a;
    dprintf(g_log, "%s\n", line.c_str());

    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(exe.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return r;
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
        dup2(g_log, 2);
        if (chdir(cwd.c_str()) != 0) _exit(127);
        setenv("SDL_VIDEODRIVER", d.video, 1);
        if (d.render)
            setenv("SDL_RENDER_DRIVER", d.render, 1);
        else
            unsetenv("SDL_RENDER_DRIVER");
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        setenv("LD_PRELOAD", (g_bin + "/libbench_alloc.so").c_str(), 1);
        alarm(timeout_s); // survives exec
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(fds[1]);
    std::string out;
    char buf[4096];
    for (;;) {
        ssize_t n = read(fds[0], buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        out.append(buf, (size_t)n);
    }
    close(fds[0]);
    int status = 0;
    rusage ru{};
    while (wait4(pid, &status, 0, &ru) < 0 && errno == EINTR) {
    }
    r.maxrss_kb = ru.ru_maxrss;

    size_t pos = 0;
    while (pos < out.size()) {
        size_t end = out.find('\n', pos);
        if (end == std::string::npos) end = out.size();
        std::string l = out.substr(pos, end - pos);
        size_t sp = l.find(' ');
        if (sp != std::string::npos) r.kv[l.substr(0, sp)] = l.substr(sp + 1);
        pos = end + 1;
    }
    r.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0 && !r.kv.count("error");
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
    std::vector<int32_t> cells((size_t)w * h, 0);
    for (int y = 0; y < h; y++) {
        for (int x = 0; x < w; x++) {
            int32_t& c = cells[(size_t)y * w + x];
            const bool floor = y == 63 || (y % 16 == 15 && x % 8 != 3);
            if (x == 0 || x == w - 1 || (floor && !(open_bottom && y > 62)))
                c = x + y < WAVE_REACH ? CELL_SOLID : 11;
            else if ((x * 7 + y * 13) % 11 == 0)
                c = (x + y) % 2 ? 11 : 21;
        }
    }
    cells[(size_t)62 * w + w / 2] = CELL_SPAWN;

    if (mkdir(dir.c_str(), 0700) != 0 || mkdir((dir + "/res").c_str(), 0700) != 0) return false;
    return testing_support::write_text(dir + "/res/map.tmj", testing_support::map_json(cells, w, h));
}

void remove_grid(const std::string& dir) {
    unlink((dir + "/res/map.tmj").c_str());
    rmdir((dir + "/res").c_str());
    rmdir(dir.c_str());
}

// --- report ----------------------------------------------------------------

std::string fmt(double v, int prec) {
    if (std::isnan(v)) return "n/a";
    char b[64];
    std::snprintf(b, sizeof b, "%.*f", prec, v);
    return b;
}

std::string ratio(double a, double b) {
    if (std::isnan(a) || std::isnan(b) || b <= 0) return "n/a";
    return fmt(a / b, 2) + "×";
}

std::string verdict(bool measured, bool met) { return !measured ? "n/a" : met ? "yes" : "**no**"; }

std::string machine_line() {
    std::string cpu = "unknown CPU";
    if (FILE* f = std::fopen("/proc/cpuinfo", "r")) {
        char l[512];
        while (std::fgets(l, sizeof l, f)) {
            if (std::strncmp(l, "model name", 10) != 0) continue;
            const char* c = std::strchr(l, ':');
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
const Grid GRIDS[] = {{16, 64}, {64, 256}, {256, 1024}};
const int GRID_COUNT = 3;

struct StartRuns {
    std::vector<double> total, to_main, to_ready, to_frame, wait, unwaited, rss_mib;
    int failed = 0;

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
        if (std::isnan(w)) w = 0.0;
        wait.push_back(w);
        unwaited.push_back(total.back() - w);
        rss_mib.push_back((double)r.maxrss_kb / 1024.0);
    }
};

// Medians of one key over several runs.
struct Rounds {
    std::vector<Result> runs;
    bool ok() const {
        for (const Result& r : runs)
            if (!r.ok) return false;
        return !runs.empty();
    }
    double med(const char* key) const {
        std::vector<double> v;
        for (const Result& r : runs)
            if (r.ok && !std::isnan(r.num(key))) v.push_back(r.num(key));
        return v.empty() ? NAN : median(v);
    }
    std::string text(const char* key) const { return runs.empty() ? "?" : runs[0].text(key); }
};

// How many check frames two runs hashed, and how many of those differ.
struct Match {
    int compared = 0, differing = 0;
};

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

} // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strncmp(argv[1], "probe-", 6) == 0) return bench::run_probe(argc, argv);

    Settings s;
    bool quick = false;
    const char* out_path = nullptr;
    for (int i = 1; i < argc; i++) {
        if (std::strcmp(argv[i], "--out") == 0 && i + 1 < argc) {
            out_path = argv[++i];
        } else if (std::strcmp(argv[i], "--quick") == 0) {
            quick = true;
            s.frames = 400;
            s.rounds = 1;
            s.paced_rounds = 1;
            s.growth_frames = 100;
            s.paced_s = 2;
            s.menu_s = 1;
            s.start_runs = 3;
            s.fall_minutes = {"1", "10"};
        } else {
            std::fprintf(stderr, "usage: %s [--out FILE] [--quick]\n", argv[0]);
            return 2;
        }
    }

    char exe[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0) {
        std::perror("bench: /proc/self/exe");
        return 1;
    }
    exe[n] = 0;
    g_exe = exe;
    g_bin = g_exe.substr(0, g_exe.rfind('/'));
    for (const char* need : {"/res/map.tmj", "/bench_reference", "/libbench_alloc.so"}) {
        if (access((g_bin + need).c_str(), R_OK) != 0) {
            std::fprintf(stderr, "bench: no %s%s (build the bench target)\n", g_bin.c_str(), need);
            return 1;
        }
    }
    g_log = open((g_bin + "/bench.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (g_log < 0) {
        std::perror("bench: bench.log");
        return 1;
    }
    char scratch[] = "/tmp/prollo-bench-XXXXXX";
    if (!mkdtemp(scratch)) {
        std::perror("bench: scratch directory");
        return 1;
    }
    const std::string load_start = load_line();
    bool all_ok = true;
    auto note = [](const std::string& what) { std::fprintf(stderr, "bench: %s\n", what.c_str()); };
    const std::string frames_arg = std::to_string(s.frames);

    // 1. The game's frames as a display list, and the reference's pictures
    // of them; then frame work, game and reference taking turns.
    Result record[DRIVER_COUNT], check[DRIVER_COUNT];
    Match match[DRIVER_COUNT];
    Rounds frames[DRIVER_COUNT], ref_frames[DRIVER_COUNT];
    bool same_frames[DRIVER_COUNT] = {};
    std::string lists[DRIVER_COUNT];
    for (int d = 0; d < DRIVER_COUNT; d++) {
        const char* dn = DRIVERS[d].name;
        lists[d] = std::string(scratch) + "/frames-" + dn + ".dl";
        note(std::string("recording the game's frames, ") + dn);
        record[d] = run_child({"probe-frames", frames_arg, lists[d]}, DRIVERS[d], g_bin);
        check[d] = run_child({"check", lists[d]}, DRIVERS[d], g_bin, REFERENCE);
        match[d] = compare_hashes(record[d], check[d]);
        all_ok &= record[d].ok && check[d].ok && match[d].compared > 0 && match[d].differing == 0;
        for (int round = 0; round < s.rounds; round++) {
            note(std::string("frame work, ") + dn + ", round " + std::to_string(round + 1));
            frames[d].runs.push_back(run_child({"probe-frames", frames_arg}, DRIVERS[d], g_bin));
            ref_frames[d].runs.push_back(run_child({"frames", lists[d], "10"}, DRIVERS[d], g_bin, REFERENCE));
        }
        all_ok &= frames[d].ok() && ref_frames[d].ok();
        // The timed runs drew the recorded frames if they ended where it did.
        same_frames[d] = record[d].ok && frames[d].ok();
        for (const Result& r : frames[d].runs)
            for (const char* k : {"end_x", "end_y", "end_tick"})
                same_frames[d] = same_frames[d] && r.text(k) == record[d].text(k);
        all_ok &= same_frames[d];
    }

    // 2. Growth: tile counts from a recording pass, frame work from a timed one.
    Result growth[GRID_COUNT][DRIVER_COUNT], growth_count[GRID_COUNT];
    for (int g = 0; g < GRID_COUNT; g++) {
        std::string dir = std::string(scratch) + "/grid" + std::to_string(g);
        if (!write_grid(dir, GRIDS[g].w, GRIDS[g].h)) {
            std::fprintf(stderr, "bench: cannot write %s/res/map.tmj\n", dir.c_str());
            all_ok = false;
            continue;
        }
        const std::string gf = std::to_string(s.growth_frames);
        note("growth " + std::to_string(GRIDS[g].w) + "x" + std::to_string(GRIDS[g].h));
        growth_count[g] = run_child({"probe-frames", gf, "/dev/null"}, DRIVERS[0], dir);
        all_ok &= growth_count[g].ok;
        for (int d = 0; d < DRIVER_COUNT; d++) {
            growth[g][d] = run_child({"probe-frames", gf}, DRIVERS[d], dir);
            all_ok &= growth[g][d].ok;
        }
        remove_grid(dir);
    }

    // 3. Paced play: the game and the same picture taking turns, then the
    // two floors.
    enum { PACED_GAME, PACED_SAME, PACED_FRAME, PACED_BARE, PACED_KINDS };
    Rounds paced[DRIVER_COUNT][PACED_KINDS];
    for (int d = 0; d < DRIVER_COUNT; d++) {
        const std::string secs = fmt(s.paced_s, 3);
        note(std::string("paced, ") + DRIVERS[d].name);
        for (int round = 0; round < s.paced_rounds; round++) {
            paced[d][PACED_GAME].runs.push_back(run_child({"probe-paced", "game", secs}, DRIVERS[d], g_bin));
            paced[d][PACED_SAME].runs.push_back(
                run_child({"paced", "same", lists[d], secs}, DRIVERS[d], g_bin, REFERENCE));
        }
        paced[d][PACED_FRAME].runs.push_back(run_child({"probe-paced", "frame", secs}, DRIVERS[d], g_bin));
        paced[d][PACED_BARE].runs.push_back(
            run_child({"paced", "bare", lists[d], secs}, DRIVERS[d], g_bin, REFERENCE));
        for (const Rounds& r : paced[d]) all_ok &= r.ok();
    }

    // 4. The binding window.
    Result menu[DRIVER_COUNT];
    for (int d = 0; d < DRIVER_COUNT; d++) {
        note(std::string("binding window, ") + DRIVERS[d].name);
        menu[d] = run_child({"probe-menu", fmt(s.menu_s, 3)}, DRIVERS[d], g_bin);
        all_ok &= menu[d].ok;
    }

    // 5. Start-up, the three programs taking turns.
    enum { START_GAME, START_SAME, START_BARE, START_KINDS };
    StartRuns start[DRIVER_COUNT][START_KINDS];
    for (int d = 0; d < DRIVER_COUNT; d++) {
        note(std::string("start-up, ") + DRIVERS[d].name);
        for (int run = 0; run < s.start_runs; run++) {
            start[d][START_GAME].add(run_child({"probe-start"}, DRIVERS[d], g_bin));
            start[d][START_SAME].add(run_child({"start", "same", lists[d]}, DRIVERS[d], g_bin, REFERENCE));
            start[d][START_BARE].add(run_child({"start", "bare", lists[d]}, DRIVERS[d], g_bin, REFERENCE));
        }
        for (const StartRuns& sr : start[d]) all_ok &= sr.failed == 0;
    }

    // 6. A long fall out of an open-bottomed level, updates only.
    Result fall;
    {
        std::string dir = std::string(scratch) + "/fall";
        if (write_grid(dir, 16, 64, true)) {
            note("long fall");
            std::vector<std::string> args = {"probe-fall"};
            args.insert(args.end(), s.fall_minutes.begin(), s.fall_minutes.end());
            fall = run_child(args, DRIVERS[0], dir, GAME, FALL_TIMEOUT_S);
            remove_grid(dir);
        }
        all_ok &= fall.ok;
    }

    // 7. The repeated image lookup.
    note("image lookup");
    Result lookup = run_child({"probe-lookup"}, DRIVERS[0], g_bin);
    all_ok &= lookup.ok;
    for (const std::string& l : lists) unlink(l.c_str());
    rmdir(scratch);

    // --- the report --------------------------------------------------------
    std::string md;
    auto add = [&md](const std::string& l) { md += l + "\n"; };
    SDL_version v;
    SDL_GetVersion(&v);
    const SDL_version* mix = Mix_Linked_Version();
    auto ver = [](int a, int b, int c) {
        return std::to_string(a) + "." + std::to_string(b) + "." + std::to_string(c);
    };

    add("# Performance");
    add("");
    add(std::string("Measured by `script/bench` (Release build) on ") + date_line() + ".");
    add("");
    add("- Machine: " + machine_line() + "; load average " + load_start + " at the start, " + load_line() +
        " at the end");
    add("- SDL " + ver(v.major, v.minor, v.patch) + ", SDL_mixer " + ver(mix->major, mix->minor, mix->patch) +
        ", audio on the dummy driver");
    for (int d = 0; d < DRIVER_COUNT; d++) {
        std::string r = frames[d].text("renderer");
        if (frames[d].runs.size() && frames[d].runs[0].kv.count("gl")) r += " (" + frames[d].text("gl") + ")";
        add(std::string("- ") + DRIVERS[d].name + ": video driver `" + DRIVERS[d].video + "`, renderer " + r);
    }
    if (quick) add("- **Quick run**: short samples, rough figures.");
    add("");
    add("The game side is the real game: `Game::init` on the level, its update and draw, the player kept");
    add("in flight (relaunched on landing or after 60 frames, so its trail is always being drawn).");
    add("The reference is `bench_reference`, a program on bare SDL that draws the same pictures: the");
    add("game's frames are recorded as the SDL calls that made them, and the reference plays them back");
    add("the cheapest way SDL offers (the same textures and blend mode, the same tile copies and rotated");
    add("sprites; one clear a frame, nothing set twice, plain copies where nothing turns, no clear of a");
    add("window the picture covers). It pumps events and plays the game's sounds at the same frames.");
    add("The floors are the framework's empty frame (`PLIM_CycleEvents`, `PLIM_DrawBegin`, `PLIM_DrawEnd`)");
    add("and the bare SDL loop (clear, present). GL here is Mesa's llvmpipe, a rasteriser on the CPU: its");
    add("offscreen present renders nothing by itself, so every GL frame ends with `glFinish`. Other work");
    add("on the machine shows in every figure: frame work is the median of " + std::to_string(s.rounds) +
        " runs of each side, paced CPU of " + std::to_string(s.paced_rounds) + ", taken in turns.");
    add("");
    add("## Summary");
    add("");
    add("| figure | renderer | game | same picture, bare SDL | ratio | target | met |");
    add("|---|---|---|---|---|---|---|");
    const double FRAME_TARGET[DRIVER_COUNT] = {1.3, 1.1};
    const double PACED_TARGET = 1.3;
    auto target = [](double t) { return "≤ " + fmt(t, 2) + "×"; };
    for (int d = 0; d < DRIVER_COUNT; d++) {
        const char* dn = DRIVERS[d].name;
        double gm = frames[d].med("game_med"), rm = ref_frames[d].med("ref_med");
        add(std::string("| frame work, median µs | ") + dn + " | " + fmt(gm, 1) + " | " + fmt(rm, 1) + " | " +
            ratio(gm, rm) + " | " + target(FRAME_TARGET[d]) + " | " +
            verdict(frames[d].ok() && ref_frames[d].ok(), gm <= FRAME_TARGET[d] * rm) + " |");
        add(std::string("| frame work, p99 µs | ") + dn + " | " + fmt(frames[d].med("game_p99"), 1) + " | " +
            fmt(ref_frames[d].med("ref_p99"), 1) + " | " +
            ratio(frames[d].med("game_p99"), ref_frames[d].med("ref_p99")) + " | | |");
    }
    for (int d = 0; d < DRIVER_COUNT; d++) {
        double gc = paced[d][PACED_GAME].med("cpu_percent"), rc = paced[d][PACED_SAME].med("cpu_percent");
        add(std::string("| paced CPU, % of a core | ") + DRIVERS[d].name + " | " + fmt(gc, 2) + " | " +
            fmt(rc, 2) + " | " + ratio(gc, rc) + " | " + target(PACED_TARGET) + " | " +
            verdict(paced[d][PACED_GAME].ok() && paced[d][PACED_SAME].ok(), gc <= PACED_TARGET * rc) + " |");
    }
    for (int d = 0; d < DRIVER_COUNT; d++) {
        double gm = median(start[d][START_GAME].total), rm = median(start[d][START_SAME].total);
        add(std::string("| start-up to first frame, median ms | ") + DRIVERS[d].name + " | " + fmt(gm, 1) +
            " | " + fmt(rm, 1) + " | " + ratio(gm, rm) + " | | |");
        double gu = median(start[d][START_GAME].unwaited), ru = median(start[d][START_SAME].unwaited);
        add(std::string("| start-up less the first deadline's wait, median ms | ") + DRIVERS[d].name + " | " +
            fmt(gu, 1) + " | " + fmt(ru, 1) + " | " + ratio(gu, ru) + " | | |");
    }
    for (int d = 0; d < DRIVER_COUNT; d++) {
        const Rounds& g = paced[d][PACED_GAME];
        const Rounds& r = paced[d][PACED_SAME];
        double gm = g.med("interval_med");
        add(std::string("| frame interval median / p99 / max, ms | ") + DRIVERS[d].name + " | " + fmt(gm, 2) +
            " / " + fmt(g.med("interval_p99"), 2) + " / " + fmt(g.med("interval_max"), 2) + " | " +
            fmt(r.med("interval_med"), 2) + " / " + fmt(r.med("interval_p99"), 2) + " / " +
            fmt(r.med("interval_max"), 2) + " | | median 16 ± 0.5 | " +
            verdict(g.ok(), std::fabs(gm - 16.0) <= 0.5) + " |");
    }
    // Against the bare loop: the same-picture program also holds its frames'
    // display list, which the game does not.
    for (int d = 0; d < DRIVER_COUNT; d++) {
        double gm = (double)paced[d][PACED_GAME].runs[0].maxrss_kb / 1024.0;
        double bm = (double)paced[d][PACED_BARE].runs[0].maxrss_kb / 1024.0;
        add(std::string("| peak resident after paced run, MiB (reference: the bare SDL loop) | ") +
            DRIVERS[d].name + " | " + fmt(gm, 1) + " | " + fmt(bm, 1) + " | " + ratio(gm, bm) + " | | |");
    }
    for (int d = 0; d < DRIVER_COUNT; d++) {
        double m = menu[d].num("menu_percent");
        add(std::string("| binding window open, % of a core | ") + DRIVERS[d].name + " | " + fmt(m, 1) +
            " | | | < 5 % | " + verdict(menu[d].ok, m < 5.0) + " |");
    }
    add("| allocations in " + fmt(lookup.num("calls"), 0) + " lookups of a loaded image | software | " +
        fmt(lookup.num("allocations"), 0) + ", " + fmt(lookup.num("ns_per_lookup"), 1) + " ns each | | | 0 | " +
        verdict(lookup.ok, lookup.num("allocations") == 0 && lookup.num("same_id") == lookup.num("calls")) +
        " |");
    add("");

    add("## The same picture");
    add("");
    add("The game's render target and the reference's, read back and hashed at every 50th frame of the");
    add("recorded run (" + fmt(record[0].num("recorded"), 0) + " frames on software, " +
        fmt(record[1].num("recorded"), 0) + " on GL):");
    add("");
    for (int d = 0; d < DRIVER_COUNT; d++) {
        std::string verdict_text = !record[d].ok || !check[d].ok ? "not compared (a run failed)"
                                   : match[d].differing == 0
                                       ? "all " + std::to_string(match[d].compared) + " pixel-identical"
                                       : std::to_string(match[d].differing) + " of " +
                                             std::to_string(match[d].compared) + " **differ**";
        add(std::string("- ") + DRIVERS[d].name + ": " + verdict_text + "; the timed runs " +
            (same_frames[d] ? "ended in the recorded run's state" : "**did not end in the recorded run's state**") +
            ".");
    }
    add("");
    add("Per frame, the game hands SDL " + fmt(record[0].num("tiles_handed"), 1) + " tile copies, of which " +
        fmt(record[0].num("tiles_on_screen"), 1) + " fall on the screen; the reference makes the same copies.");
    add("");

    add("## Floors and allocations");
    add("");
    add("Frame work medians in µs (pacing off), paced CPU in per cent of a core, allocations per frame");
    add("counted for the whole process (the game, SDL, SDL_mixer, the drivers) by a preloaded counter.");
    add("");
    add("| renderer | figure | game | same picture | empty framework frame | bare SDL loop |");
    add("|---|---|---|---|---|---|");
    for (int d = 0; d < DRIVER_COUNT; d++) {
        const char* dn = DRIVERS[d].name;
        add(std::string("| ") + dn + " | frame work | " + fmt(frames[d].med("game_med"), 1) + " | " +
            fmt(ref_frames[d].med("ref_med"), 1) + " | " + fmt(frames[d].med("bare_med"), 1) + " | " +
            fmt(ref_frames[d].med("loop_med"), 1) + " |");
        add(std::string("| ") + dn + " | paced CPU | " + fmt(paced[d][PACED_GAME].med("cpu_percent"), 2) + " | " +
            fmt(paced[d][PACED_SAME].med("cpu_percent"), 2) + " | " +
            fmt(paced[d][PACED_FRAME].med("cpu_percent"), 2) + " | " +
            fmt(paced[d][PACED_BARE].med("cpu_percent"), 2) + " |");
        add(std::string("| ") + dn + " | allocations per frame | " + fmt(frames[d].med("allocs_per_frame"), 2) +
            " | " + fmt(ref_frames[d].med("ref_allocs_per_frame"), 2) + " | " +
            fmt(frames[d].med("bare_allocs_per_frame"), 2) + " | " +
            fmt(ref_frames[d].med("loop_allocs_per_frame"), 2) + " |");
    }
    add("");

    add("## Where a frame's time goes");
    add("");
    add("Medians in µs, pacing off. \"begin + draw\" is `PLIM_DrawBegin` and `Game::draw`; \"end\" is");
    add("`PLIM_DrawEnd` (scale into the window, present) and, on GL, the wait for the driver to finish.");
    add("");
    add("| renderer | update | begin + draw | end | empty frame: events + begin | empty frame: end | entities |");
    add("|---|---|---|---|---|---|---|");
    for (int d = 0; d < DRIVER_COUNT; d++) {
        const Rounds& f = frames[d];
        add(std::string("| ") + DRIVERS[d].name + " | " + fmt(f.med("game_update_med"), 1) + " | " +
            fmt(f.med("game_draw_med"), 1) + " | " + fmt(f.med("game_present_med"), 1) + " | " +
            fmt(f.med("bare_begin_med"), 1) + " | " + fmt(f.med("bare_present_med"), 1) + " | " +
            fmt(f.med("entities"), 1) + " |");
    }
    add("");
    if (!std::isnan(frames[0].med("split_map_med"))) {
        add("Inside `Game::draw` on the software renderer: the clear " + fmt(frames[0].med("split_clear_med"), 1) +
            " µs, the map's tiles " + fmt(frames[0].med("split_map_med"), 1) + " µs, the " +
            fmt(frames[0].med("entities"), 0) + " sprites (the player and its trail, rotated, with the aim line) " +
            fmt(frames[0].med("split_sprites_med"), 1) + " µs.");
        add("");
    }
    add("Level: " + fmt(record[0].num("cells"), 0) + " cells, " + fmt(record[0].num("drawn_cells"), 0) +
        " of them drawn; " + fmt(frames[0].med("frames"), 0) + " measured frames of each kind per run; the player in flight in " +
        fmt(100.0 * frames[0].med("in_flight"), 0) + " % of the game's frames.");
    add("");

    add("## Start-up");
    add("");
    add("Medians in ms over " + std::to_string(s.start_runs) +
        " runs each, from starting the process to its first presented frame. The game");
    add("side does what `SDL_main` does up to its first `PLIM_DrawEnd`, which waits for the deadline one");
    add("period after `PLIM_Init`. The same-picture program opens the same window, renderer, target and");
    add("audio device, loads the same images and sounds and the first frame's list, and waits for its own");
    add("deadline one period after its renderer is ready; the bare loop presents at once.");
    add("");
    add("| renderer | program | to `main` | `main` to ready | ready to first frame | of it, deadline wait | total | "
        "peak resident MiB |");
    add("|---|---|---|---|---|---|---|---|");
    static const char* const start_kind[START_KINDS] = {"game", "same picture", "bare SDL loop"};
    for (int d = 0; d < DRIVER_COUNT; d++) {
        for (int k = 0; k < START_KINDS; k++) {
            const StartRuns& sr = start[d][k];
            add(std::string("| ") + DRIVERS[d].name + " | " + start_kind[k] + " | " + fmt(median(sr.to_main), 1) +
                " | " + fmt(median(sr.to_ready), 1) + " | " + fmt(median(sr.to_frame), 1) + " | " +
                fmt(median(sr.wait), 0) + " | " + fmt(median(sr.total), 1) + " | " + fmt(median(sr.rss_mib), 1) +
                (sr.failed ? " (" + std::to_string(sr.failed) + " failed)" : "") + " |");
        }
    }
    add("");

    add("## A long fall");
    add("");
    add("A level with no floor under the spawn: the player falls out of the map and keeps falling. The");
    add("updates run unpaced, without drawing, for the minutes of play given (62.5 updates a second);");
    add("at each mark, the median cost of the next 120 updates. Motion is one collision test per pixel");
    add("and the fall has no speed limit, so the cost grows with the speed.");
    add("");
    add("| minutes of falling | speed, pixels per update | y, pixels | update, median µs |");
    add("|---|---|---|---|");
    for (const std::string& m : s.fall_minutes) {
        add("| " + m + " | " + fmt(fall.num(("fall_speed_" + m).c_str()), 0) + " | " +
            fmt(fall.num(("fall_y_" + m).c_str()), 0) + " | " + fmt(fall.num(("fall_us_" + m).c_str()), 1) + " |");
    }
    add("");

    add("## Growth with the grid");
    add("");
    add("Generated grids in the shipped level's pattern (walls, shelves, decoration); the map visits every");
    add("cell each frame and hands each drawn one to SDL, on the screen or not. Solid cells stop where");
    add("column + row reaches " + std::to_string(WAVE_REACH) +
        ": beyond it the wave's phase starts out negative, and the tile drawing");
    add("refuses a solid cell there (with a log line, every frame) until the frame counter has caught up.");
    add("Tiles are per frame, on the software renderer's recording pass; frame work medians in µs.");
    add("");
    add("| grid | cells | tiles handed to SDL | tiles on screen | software | software empty frame | GL | GL empty frame |");
    add("|---|---|---|---|---|---|---|---|");
    for (int g = 0; g < GRID_COUNT; g++) {
        const Result* r = growth[g];
        add("| " + std::to_string(GRIDS[g].w) + " × " + std::to_string(GRIDS[g].h) + " | " +
            fmt(growth_count[g].num("cells"), 0) + " | " + fmt(growth_count[g].num("tiles_handed"), 0) + " | " +
            fmt(growth_count[g].num("tiles_on_screen"), 0) + " | " + fmt(r[0].num("game_med"), 1) + " | " +
            fmt(r[0].num("bare_med"), 1) + " | " + fmt(r[1].num("game_med"), 1) + " | " +
            fmt(r[1].num("bare_med"), 1) + " |");
    }
    add("");
    {
        double dc = growth_count[GRID_COUNT - 1].num("cells") - growth_count[0].num("cells");
        double dt_handed = growth_count[GRID_COUNT - 1].num("tiles_handed") - growth_count[0].num("tiles_handed");
        for (int d = 0; d < DRIVER_COUNT; d++) {
            double dt = (growth[GRID_COUNT - 1][d].num("game_med") - growth[0][d].num("game_med")) * 1000.0;
            add(std::string("- ") + DRIVERS[d].name + ": " + fmt(dt / dc, 1) + " ns per cell, " +
                fmt(dt / dt_handed, 1) + " ns per tile handed to SDL (from the smallest grid to the largest).");
        }
    }
    add("");

    std::fputs(md.c_str(), stdout);
    if (out_path) {
        FILE* f = std::fopen(out_path, "w");
        if (!f || std::fputs(md.c_str(), f) < 0 || std::fclose(f) != 0) {
            std::fprintf(stderr, "bench: cannot write %s\n", out_path);
            return 1;
        }
        std::fprintf(stderr, "bench: wrote %s\n", out_path);
    }
    return all_ok ? 0 : 1;
}
