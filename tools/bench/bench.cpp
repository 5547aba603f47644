// bench: measures what the game costs against the least a program on the
// same window, renderer and audio device could cost, and writes the table.
//
//   bench [--out FILE] [--quick]
//
// Every figure comes from a child process (this program again, with a
// "probe-..." mode, see probes.cpp), since the framework starts once per
// process and each renderer needs its own start: the software renderer on
// the dummy video driver and GL on the offscreen driver (Mesa through EGL).
// The shipped level is the res/map.tmj next to this executable; the larger
// grids are generated in a scratch directory. Children's diagnostics go to
// bench.log beside the executable.
//
// The table goes to stdout as Markdown, and to FILE too when given.
// --quick shortens every run, for trying the tool out; its figures are rough.
// Exit status: 0 when every figure was measured, 1 otherwise.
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

#include "base64.hpp"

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
// closes, say); its figures are then missing from the table.
const unsigned CHILD_TIMEOUT_S = 120;

struct Settings {
    double frame_budget_ms = 4000; // measured game + bare frames per run
    long max_frames = 2000;        // of each kind
    double growth_budget_ms = 2500;
    double paced_s = 10;
    double menu_s = 3;
    int start_runs = 10;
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

Result run_child(const std::vector<std::string>& args, const Driver& d, const std::string& cwd) {
    Result r;
    std::string line = std::string("== [") + d.name + "] in " + cwd + ":";
    for (const std::string& a : args) line += " " + a;
    dprintf(g_log, "%s\n", line.c_str());

    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(g_exe.c_str()));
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
        alarm(CHILD_TIMEOUT_S); // survives exec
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
// and a solid cell there asks for a tile below 0, which the tile drawing
// refuses with a log line each frame until the clock has caught up. Solid
// cells stop short of it, so the grids measure drawing, not logging.
const int WAVE_REACH = 1024;

// A grid in the pattern of the shipped level, any size: walls down both
// sides, shelves every 16 rows, one decoration in eleven cells, the spawn at
// row 62 over a full floor, so the camera sees the flight as it does there.
bool write_grid(const std::string& dir, int w, int h) {
    std::vector<int32_t> cells((size_t)w * h, 0);
    for (int y = 0; y < h; y++) {
        for (int x = 0; x < w; x++) {
            int32_t& c = cells[(size_t)y * w + x];
            if (x == 0 || x == w - 1 || y == 63 || (y % 16 == 15 && x % 8 != 3))
                c = x + y < WAVE_REACH ? 1 : 11;
            else if ((x * 7 + y * 13) % 11 == 0)
                c = (x + y) % 2 ? 11 : 21;
        }
    }
    cells[(size_t)62 * w + w / 2] = 31;

    std::vector<uint8_t> bytes(cells.size() * 4);
    for (size_t i = 0; i < cells.size(); i++)
        for (int k = 0; k < 4; k++) bytes[i * 4 + k] = (uint8_t)((uint32_t)cells[i] >> (8 * k));
    std::string b64((bytes.size() + 2) / 3 * 4 + 1, '\0');
    bintob64(&b64[0], bytes.data(), bytes.size());
    b64.resize(std::strlen(b64.c_str()));

    if (mkdir(dir.c_str(), 0700) != 0 || mkdir((dir + "/res").c_str(), 0700) != 0) return false;
    FILE* f = std::fopen((dir + "/res/map.tmj").c_str(), "wb");
    if (!f) return false;
    std::fprintf(f,
                 "{\"height\":%d,\"width\":%d,\"tilewidth\":16,\"tileheight\":16,\"layers\":[{\"type\":"
                 "\"tilelayer\",\"encoding\":\"base64\",\"height\":%d,\"width\":%d,\"data\":\"%s\"}]}\n",
                 h, w, h, w, b64.c_str());
    return std::fclose(f) == 0;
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
};

} // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strncmp(argv[1], "probe-", 6) == 0) return bench::run_probe(argc, argv);

    Settings s;
    const char* out_path = nullptr;
    for (int i = 1; i < argc; i++) {
        if (std::strcmp(argv[i], "--out") == 0 && i + 1 < argc) {
            out_path = argv[++i];
        } else if (std::strcmp(argv[i], "--quick") == 0) {
            s.frame_budget_ms = 600;
            s.max_frames = 500;
            s.growth_budget_ms = 600;
            s.paced_s = 2;
            s.menu_s = 1;
            s.start_runs = 3;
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
    if (access((g_bin + "/res/map.tmj").c_str(), R_OK) != 0) {
        std::fprintf(stderr, "bench: no %s/res/map.tmj (build the resources target)\n", g_bin.c_str());
        return 1;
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
    auto note = [](const char* what) { std::fprintf(stderr, "bench: %s\n", what); };
    auto arg = [](double v) { return fmt(v, 3); };

    // 1. Frame work on the shipped level, and 7. the same on larger grids.
    Result frames[DRIVER_COUNT];
    Result growth[GRID_COUNT][DRIVER_COUNT];
    for (int d = 0; d < DRIVER_COUNT; d++) {
        note((std::string("frame work, ") + DRIVERS[d].name).c_str());
        frames[d] = run_child({"probe-frames", arg(s.frame_budget_ms), std::to_string(s.max_frames)},
                              DRIVERS[d], g_bin);
        all_ok &= frames[d].ok;
    }
    for (int g = 0; g < GRID_COUNT; g++) {
        std::string dir = std::string(scratch) + "/grid" + std::to_string(g);
        if (!write_grid(dir, GRIDS[g].w, GRIDS[g].h)) {
            std::fprintf(stderr, "bench: cannot write %s/res/map.tmj\n", dir.c_str());
            all_ok = false;
            continue;
        }
        for (int d = 0; d < DRIVER_COUNT; d++) {
            note((std::string("growth ") + std::to_string(GRIDS[g].w) + "x" + std::to_string(GRIDS[g].h) +
                  ", " + DRIVERS[d].name)
                     .c_str());
            growth[g][d] = run_child({"probe-frames", arg(s.growth_budget_ms), std::to_string(s.max_frames)},
                                     DRIVERS[d], dir);
            all_ok &= growth[g][d].ok;
        }
        remove_grid(dir);
    }

    // 2. and 3. Paced play, the framework's empty frame paced, and a paced
    // bare loop; 6. their peak memory too.
    enum { PACED_GAME, PACED_FRAME, PACED_BARE, PACED_KINDS };
    static const char* const paced_kind[PACED_KINDS] = {"game", "frame", "bare"};
    Result paced[DRIVER_COUNT][PACED_KINDS];
    for (int d = 0; d < DRIVER_COUNT; d++) {
        for (int k = 0; k < PACED_KINDS; k++) {
            note((std::string("paced ") + paced_kind[k] + ", " + DRIVERS[d].name).c_str());
            paced[d][k] = run_child({"probe-paced", paced_kind[k], arg(s.paced_s)}, DRIVERS[d], g_bin);
            all_ok &= paced[d][k].ok;
        }
    }

    // 4. The binding window.
    Result menu[DRIVER_COUNT];
    for (int d = 0; d < DRIVER_COUNT; d++) {
        note((std::string("binding window, ") + DRIVERS[d].name).c_str());
        menu[d] = run_child({"probe-menu", arg(s.menu_s)}, DRIVERS[d], g_bin);
        all_ok &= menu[d].ok;
    }

    // 5. Start-up, game and bare program taking turns; 6. peak memory.
    StartRuns start[DRIVER_COUNT][2];
    for (int d = 0; d < DRIVER_COUNT; d++) {
        note((std::string("start-up, ") + DRIVERS[d].name).c_str());
        for (int run = 0; run < s.start_runs; run++) {
            for (int k = 0; k < 2; k++) {
                Result r = run_child({"probe-start", k ? "bare" : "game"}, DRIVERS[d], g_bin);
                StartRuns& sr = start[d][k];
                double t_main = r.num("t_main"), t_ready = r.num("t_ready"), t_frame = r.num("t_frame");
                if (!r.ok || std::isnan(t_frame)) {
                    sr.failed++;
                    all_ok = false;
                    continue;
                }
                double spawn = (double)r.t_spawn;
                sr.total.push_back((t_frame - spawn) / 1e6);
                sr.to_main.push_back((t_main - spawn) / 1e6);
                sr.to_ready.push_back((t_ready - t_main) / 1e6);
                sr.to_frame.push_back((t_frame - t_ready) / 1e6);
                double w = r.num("wait_ms");
                if (std::isnan(w)) w = 0.0;
                sr.wait.push_back(w);
                sr.unwaited.push_back(sr.total.back() - w);
                sr.rss_mib.push_back((double)r.maxrss_kb / 1024.0);
            }
        }
    }

    // The repeated image lookup.
    note("image lookup");
    Result lookup = run_child({"probe-lookup"}, DRIVERS[0], g_bin);
    all_ok &= lookup.ok;
    rmdir(scratch);

    // --- the report --------------------------------------------------------
    std::string md;
    auto add = [&md](const std::string& l) { md += l + "\n"; };
    int sdl_major = 0, sdl_minor = 0, sdl_patch = 0;
    {
        SDL_version v;
        SDL_GetVersion(&v);
        sdl_major = v.major;
        sdl_minor = v.minor;
        sdl_patch = v.patch;
    }
    const SDL_version* mix = Mix_Linked_Version();

    add("# Performance");
    add("");
    add(std::string("Measured by `script/bench` (Release build) on ") + date_line() + ".");
    add("");
    add("- Machine: " + machine_line() + "; load average " + load_start + " at the start, " + load_line() +
        " at the end");
    add("- SDL " + std::to_string(sdl_major) + "." + std::to_string(sdl_minor) + "." +
        std::to_string(sdl_patch) + ", SDL_mixer " + std::to_string(mix->major) + "." +
        std::to_string(mix->minor) + "." + std::to_string(mix->patch) + ", audio on the dummy driver");
    for (int d = 0; d < DRIVER_COUNT; d++) {
        std::string r = frames[d].text("renderer");
        if (frames[d].kv.count("gl")) r += " (" + frames[d].text("gl") + ")";
        add(std::string("- ") + DRIVERS[d].name + ": video driver `" + DRIVERS[d].video + "`, renderer " + r);
    }
    if (s.paced_s < 10) add("- **Quick run**: short samples, rough figures.");
    add("");
    add("The game side is the real game: `Game::init` on the level, its update and draw, the player kept");
    add("in flight (relaunched on landing or after 60 frames, so its trail is always being drawn). Each");
    add("reference is the least the same window, renderer and audio device cost without the game. GL here");
    add("is Mesa's llvmpipe, a rasteriser on the CPU: its offscreen present renders nothing by itself, so");
    add("every GL frame, game or reference, ends with `glFinish` (on a display the present would force");
    add("that work). Other work on the machine shows in every figure; game and reference frames are");
    add("measured in alternating blocks so that it touches both alike.");
    add("");
    add("## Summary");
    add("");
    add("| figure | renderer | game | reference | ratio | target | met |");
    add("|---|---|---|---|---|---|---|");
    for (int d = 0; d < DRIVER_COUNT; d++) {
        const Result& f = frames[d];
        const char* dn = DRIVERS[d].name;
        double gm = f.num("game_med"), bm = f.num("bare_med");
        add(std::string("| frame work, median µs | ") + dn + " | " + fmt(gm, 1) + " | " + fmt(bm, 1) + " | " +
            ratio(gm, bm) + " | ≤ 1.20× | " + verdict(f.ok, gm <= 1.2 * bm) + " |");
        add(std::string("| frame work, p99 µs | ") + dn + " | " + fmt(f.num("game_p99"), 1) + " | " +
            fmt(f.num("bare_p99"), 1) + " | " + ratio(f.num("game_p99"), f.num("bare_p99")) + " | | |");
    }
    for (int d = 0; d < DRIVER_COUNT; d++) {
        double gc = paced[d][PACED_GAME].num("cpu_percent"), bc = paced[d][PACED_BARE].num("cpu_percent");
        add(std::string("| paced CPU, % of a core | ") + DRIVERS[d].name + " | " + fmt(gc, 2) + " | " +
            fmt(bc, 2) + " | " + ratio(gc, bc) + " | ≤ 1.20× | " +
            verdict(paced[d][PACED_GAME].ok && paced[d][PACED_BARE].ok, gc <= 1.2 * bc) + " |");
    }
    for (int d = 0; d < DRIVER_COUNT; d++) {
        const Result& g = paced[d][PACED_GAME];
        const Result& b = paced[d][PACED_BARE];
        double gm = g.num("interval_med");
        add(std::string("| frame interval median / p99 / max, ms | ") + DRIVERS[d].name + " | " +
            fmt(gm, 2) + " / " + fmt(g.num("interval_p99"), 2) + " / " + fmt(g.num("interval_max"), 2) +
            " | " + fmt(b.num("interval_med"), 2) + " / " + fmt(b.num("interval_p99"), 2) + " / " +
            fmt(b.num("interval_max"), 2) + " | median " + (gm >= 16 ? "+" : "") + fmt(gm - 16.0, 2) +
            " ms | median 16 ± 0.5 | " + verdict(g.ok, std::fabs(gm - 16.0) <= 0.5) + " |");
    }
    for (int d = 0; d < DRIVER_COUNT; d++) {
        double m = menu[d].num("menu_percent");
        add(std::string("| binding window open, % of a core | ") + DRIVERS[d].name + " | " + fmt(m, 1) +
            " | " + fmt(menu[d].num("idle_percent"), 1) + " (closed, idle) | | < 5 % | " +
            verdict(menu[d].ok, m < 5.0) + " |");
    }
    for (int d = 0; d < DRIVER_COUNT; d++) {
        double gm = median(start[d][0].total), bm = median(start[d][1].total);
        bool measured = !start[d][0].total.empty() && !start[d][1].total.empty();
        add(std::string("| start-up to first frame, median ms | ") + DRIVERS[d].name + " | " + fmt(gm, 1) +
            " | " + fmt(bm, 1) + " | " + ratio(gm, bm) + " | ≤ 1.20× | " +
            verdict(measured, gm <= 1.2 * bm) + " |");
        double um = median(start[d][0].unwaited);
        add(std::string("| start-up less the first frame's deadline wait, median ms | ") + DRIVERS[d].name +
            " | " + fmt(um, 1) + " | " + fmt(bm, 1) + " | " + ratio(um, bm) + " | | |");
    }
    for (int d = 0; d < DRIVER_COUNT; d++) {
        double gm = median(start[d][0].rss_mib), bm = median(start[d][1].rss_mib);
        add(std::string("| peak resident at first frame, MiB | ") + DRIVERS[d].name + " | " + fmt(gm, 1) +
            " | " + fmt(bm, 1) + " | " + ratio(gm, bm) + " | | |");
    }
    for (int d = 0; d < DRIVER_COUNT; d++) {
        double gm = (double)paced[d][PACED_GAME].maxrss_kb / 1024.0;
        double bm = (double)paced[d][PACED_BARE].maxrss_kb / 1024.0;
        add(std::string("| peak resident after paced run, MiB | ") + DRIVERS[d].name + " | " + fmt(gm, 1) +
            " | " + fmt(bm, 1) + " | " + ratio(gm, bm) + " | | |");
    }
    {
        double sa = lookup.num("sdl_allocations"), la = lookup.num("libc_allocations");
        add("| allocations in " + fmt(lookup.num("calls"), 0) + " lookups of a loaded image | software | " +
            fmt(sa, 0) + " SDL + " + fmt(la, 0) + " libc, " + fmt(lookup.num("ns_per_lookup"), 1) +
            " ns each | | | 0 | " + verdict(lookup.ok, sa == 0 && la == 0 && lookup.num("same_id") ==
                                                                             lookup.num("calls")) +
            " |");
    }
    add("");

    add("## Where a frame's time goes");
    add("");
    add("Medians in µs, pacing off. \"begin + draw\" is `PLIM_DrawBegin` and `Game::draw`; \"end\" is");
    add("`PLIM_DrawEnd` (scale into the window, present) and, on GL, the wait for the driver to finish.");
    add("");
    add("| renderer | update | begin + draw | end | bare begin | bare end | entities | allocations per frame |");
    add("|---|---|---|---|---|---|---|---|");
    for (int d = 0; d < DRIVER_COUNT; d++) {
        const Result& f = frames[d];
        add(std::string("| ") + DRIVERS[d].name + " | " + fmt(f.num("game_update_med"), 1) + " | " +
            fmt(f.num("game_draw_med"), 1) + " | " + fmt(f.num("game_present_med"), 1) + " | " +
            fmt(f.num("bare_begin_med"), 1) + " | " + fmt(f.num("bare_present_med"), 1) + " | " +
            fmt(f.num("entities"), 1) + " | " + fmt(f.num("allocs_per_frame"), 2) + " |");
    }
    add("");
    if (frames[0].kv.count("split_map_med")) {
        add("Inside `Game::draw` on the software renderer: the clear " + fmt(frames[0].num("split_clear_med"), 1) +
            " µs, the map's " + fmt(frames[0].num("drawn_cells"), 0) + " tiles " +
            fmt(frames[0].num("split_map_med"), 1) + " µs, the " + fmt(frames[0].num("entities"), 0) +
            " sprites (the player and its trail, rotated, with the aim line) " +
            fmt(frames[0].num("split_sprites_med"), 1) + " µs.");
        add("");
    }
    add("SDL allocations per frame: " + fmt(frames[0].num("sdl_allocs_per_frame"), 1) + " (software), " +
        fmt(frames[1].num("sdl_allocs_per_frame"), 1) + " (GL); the bare frame makes " +
        fmt(frames[0].num("bare_sdl_allocs_per_frame"), 1) + " and " +
        fmt(frames[1].num("bare_sdl_allocs_per_frame"), 1) + ".");
    add("");
    add("Paced CPU, per cent of a core, split: the bare SDL loop (clear, present), the framework's empty");
    add("frame (`PLIM_DrawBegin`, `PLIM_DrawEnd`: render target, bars, scaled copy, present), the game.");
    add("");
    add("| renderer | bare SDL loop | empty framework frame | game |");
    add("|---|---|---|---|");
    for (int d = 0; d < DRIVER_COUNT; d++)
        add(std::string("| ") + DRIVERS[d].name + " | " + fmt(paced[d][PACED_BARE].num("cpu_percent"), 2) +
            " | " + fmt(paced[d][PACED_FRAME].num("cpu_percent"), 2) + " | " +
            fmt(paced[d][PACED_GAME].num("cpu_percent"), 2) + " |");
    add("");
    add("Level: " + fmt(frames[0].num("cells"), 0) + " cells, " + fmt(frames[0].num("drawn_cells"), 0) +
        " of them drawn; " + fmt(frames[0].num("frames"), 0) + " measured frames of each kind (software), " +
        fmt(frames[1].num("frames"), 0) + " (GL); the player in flight in " +
        fmt(100.0 * frames[0].num("in_flight"), 0) + " % of the game's frames.");
    add("");

    add("## Start-up");
    add("");
    add("Medians in ms over " + std::to_string(s.start_runs) +
        " runs each, from starting the process to its first presented frame. The game");
    add("side does what `SDL_main` does up to its first `PLIM_DrawEnd` (which waits for the first 16 ms");
    add("deadline); the bare program opens SDL video, the audio device, a 256 × 256 resizable window, an");
    add("accelerated renderer and a target texture, and presents once.");
    add("");
    add("| renderer | program | to `main` | `main` to ready | ready to first frame | of it, deadline wait | total | "
        "peak resident MiB |");
    add("|---|---|---|---|---|---|---|---|");
    for (int d = 0; d < DRIVER_COUNT; d++) {
        for (int k = 0; k < 2; k++) {
            const StartRuns& sr = start[d][k];
            add(std::string("| ") + DRIVERS[d].name + " | " + (k ? "bare" : "game") + " | " +
                fmt(median(sr.to_main), 1) + " | " + fmt(median(sr.to_ready), 1) + " | " +
                fmt(median(sr.to_frame), 1) + " | " + fmt(median(sr.wait), 0) + " | " + fmt(median(sr.total), 1) +
                " | " +
                fmt(median(sr.rss_mib), 1) + (sr.failed ? " (" + std::to_string(sr.failed) + " failed)" : "") +
                " |");
        }
    }
    add("");

    add("## Growth with the grid");
    add("");
    add("Generated grids in the shipped level's pattern (walls, shelves, decoration); the map visits every");
    add("cell each frame and hands each drawn one to the tile drawing, on the display or not. Solid cells");
    add("stop where column + row reaches " + std::to_string(WAVE_REACH) +
        ": beyond it the wave's phase starts out negative, and the tile");
    add("drawing refuses a solid cell there (with a log line, every frame) until the frame counter has");
    add("caught up. Frame work medians in µs.");
    add("");
    add("| grid | cells | drawn | software | software bare | GL | GL bare |");
    add("|---|---|---|---|---|---|---|");
    for (int g = 0; g < GRID_COUNT; g++) {
        const Result* r = growth[g];
        add("| " + std::to_string(GRIDS[g].w) + " × " + std::to_string(GRIDS[g].h) + " | " +
            fmt(r[0].num("cells"), 0) + " | " + fmt(r[0].num("drawn_cells"), 0) + " | " +
            fmt(r[0].num("game_med"), 1) + " | " + fmt(r[0].num("bare_med"), 1) + " | " +
            fmt(r[1].num("game_med"), 1) + " | " + fmt(r[1].num("bare_med"), 1) + " |");
    }
    add("");
    {
        const Result* lo = growth[0];
        const Result* hi = growth[GRID_COUNT - 1];
        double dc = hi[0].num("cells") - lo[0].num("cells");
        double dd = hi[0].num("drawn_cells") - lo[0].num("drawn_cells");
        for (int d = 0; d < DRIVER_COUNT; d++) {
            double dt = (hi[d].num("game_med") - lo[d].num("game_med")) * 1000.0;
            add(std::string("- ") + DRIVERS[d].name + ": " + fmt(dt / dc, 1) + " ns per cell, " +
                fmt(dt / dd, 1) + " ns per drawn cell (from the smallest grid to the largest).");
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
