// Long play: runs the real frame loop headless, unpaced, for an hour's worth
// of updates under random button input, and reports what drifts with time:
// resident memory, the cost of a frame, the entity table, the player's
// numbers. Run it in the sanitized build to catch what an hour turns up.
//
//   soak [--updates N] [--level shipped|open|top|all] [--seed S]
//        [--skip-fall T] [--map PATH] [--max-rss-growth KB] [--paced]
//
// --updates    updates per level, default 216000 (an hour at 60 per second)
// --level      shipped: the map in res/; open: the same map without its
//              bottom row, so the player drops out of the map and falls;
//              top: only the map's rows from four above the spawn down, so
//              a good shot leaves through the top and the game restarts
//              again and again; all (default): the three in turn
// --seed       seed of the input generator, default 1
// --skip-fall  open level only: the player starts as after T updates of free
//              fall below its spawn, so a short run reaches the late numbers
//              (positions past 2^31 pixels) of a long one
// --map        the shipped map to start from, default res/map.tmj beside
//              this executable (the build's copy of the repository's res/)
// --max-rss-growth  fail when resident memory at the end exceeds that at
//              10 % by more than KB (leave off under AddressSanitizer, whose
//              quarantine of freed blocks grows on its own)
// --paced      keep the game's 60 frames per second, to see what real-time
//              play does (sounds then end as fast as they start)
//
// Exit code 0 when every level ran its updates with no broken invariant,
// 1 when something went wrong (the reason is printed), 2 on bad arguments.
#include <SDL.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Entity.hpp"
#include "Game.hpp"
#include "Run.hpp"
#include "Map.hpp"
#include "Player.hpp"
#include "event_push.hpp"
#include "filebuf.hpp"
#include "headless.hpp"
#include "levels.hpp"
#include "plim.h"
#include "plim_testing.h"

namespace {

// xorshift64*: small, seedable, the same sequence on every machine.
struct Rng {
    uint64_t s;
    explicit Rng(uint64_t seed) : s(seed ? seed : 0x9E3779B97F4A7C15ull) {}
    uint64_t next() {
        s ^= s >> 12;
        s ^= s << 25;
        s ^= s >> 27;
        return s * 0x2545F4914F6CDD1Dull;
    }
    int range(int lo, int hi) { return lo + static_cast<int>(next() % static_cast<uint64_t>(hi - lo + 1)); }
};

// A restless player: holds left, right, both or neither for a while, and taps
// the action key every so often. A tap is held for at least one update, since
// buttons are sampled once per update, and released for at least one, so that
// every tap is a fresh press: charging starts at one tap and the shot leaves
// at the next (or by itself after 100 updates).
struct Hands {
    Rng rng;
    bool left = false, right = false, action = false;
    int turn_left = 0;   // updates until the next aim decision
    int action_left = 0; // updates until the action key changes

    explicit Hands(uint64_t seed) : rng(seed) {}

    // A new framework starts with nothing held.
    void release() { left = right = action = false, turn_left = action_left = 0; }

    void set(bool& held, bool want, SDL_Scancode sc) {
        if (held != want) testing_support::push_key(want ? SDL_KEYDOWN : SDL_KEYUP, sc);
        held = want;
    }

    void step() {
        if (--turn_left <= 0) {
            int pick = rng.range(0, 7); // neither is likelier, so shots go up as often as sideways
            set(left, pick == 1 || pick == 2 || pick == 5, SDL_SCANCODE_LEFT);
            set(right, pick == 3 || pick == 4 || pick == 5, SDL_SCANCODE_RIGHT);
            turn_left = rng.range(1, 40);
        }
        if (--action_left <= 0) {
            set(action, !action, SDL_SCANCODE_SPACE);
            action_left = action ? rng.range(1, 6) : rng.range(1, 90);
        }
    }
};

long rss_kb() {
    FILE* f = std::fopen("/proc/self/status", "r");
    if (!f) return -1;
    char line[256];
    long kb = -1;
    while (std::fgets(line, sizeof line, f))
        if (std::sscanf(line, "VmRSS: %ld", &kb) == 1) break;
    std::fclose(f);
    return kb;
}

// SDL_Log lines seen during play, counted by text, so that a message repeated
// every frame shows once with its count instead of flooding the output.
struct LogTally {
    std::vector<std::string> text;
    std::vector<long> count;
    long total = 0;
};
LogTally tally;

void log_line(void*, int, SDL_LogPriority, const char* message) {
    tally.total++;
    for (size_t i = 0; i < tally.text.size(); i++) {
        if (tally.text[i] == message) {
            tally.count[i]++;
            return;
        }
    }
    if (tally.text.size() >= 32) return; // enough kinds to see what is wrong
    std::fprintf(stderr, "soak: log: %s\n", message);
    tally.text.push_back(message);
    tally.count.push_back(1);
}

enum Level { SHIPPED, OPEN_BOTTOM, OPEN_TOP };

// Writes the level into dir/res/map.tmj: the shipped map as it is, with its
// bottom row emptied so that nothing holds the player up from below, or cut
// down to the rows from four above the (first) spawn to the bottom.
bool make_level(const std::string& dir, const char* source, Level level) {
    Map shipped(source);
    if (shipped.error || !shipped.data) {
        std::fprintf(stderr, "soak: cannot load %s\n", source);
        return false;
    }
    const size_t width = shipped.width;
    std::vector<int32_t> cells(shipped.data, shipped.data + width * shipped.height);
    uint32_t height = shipped.height;
    if (level == OPEN_BOTTOM) {
        size_t last = width * (height - 1);
        for (size_t x = 0; x < width; x++)
            if (cells[last + x] != CELL_SPAWN) cells[last + x] = CELL_EMPTY;
    } else if (level == OPEN_TOP) {
        size_t spawn = 0;
        while (spawn < cells.size() && cells[spawn] != CELL_SPAWN) spawn++;
        const size_t row = spawn < cells.size() ? spawn / width : 0;
        const size_t first = row >= 4 ? row - 4 : 0;
        cells.erase(cells.begin(), cells.begin() + static_cast<std::ptrdiff_t>(first * width));
        height -= static_cast<uint32_t>(first);
    }
    filebuf_deinit();
    if (mkdir((dir + "/res").c_str(), 0755) != 0 ||
        !testing_support::write_text(dir + "/res/map.tmj", testing_support::map_json(cells, shipped.width, height))) {
        std::fprintf(stderr, "soak: cannot write the level into %s\n", dir.c_str());
        return false;
    }
    return true;
}

struct Options {
    long updates = 216000;
    uint64_t seed = 1;
    long skip_fall = 0;
    long max_rss_growth = -1;
    bool levels[3] = {true, true, true};
    bool paced = false;
    std::string map;
};

struct Slice {
    double update_us = 0, draw_us = 0;
    long frames = 0;
    long launches = 0;
};

Player* find_player(Game& game) {
    for (Entity* e : game.entities)
        if (Player* p = dynamic_cast<Player*>(e)) return p;
    return nullptr;
}

// Runs one level for opt.updates updates, starting a new game whenever the
// player leaves through the top. Returns false when something broke.
bool soak_level(const Options& opt, const char* name, Level level) {
    const bool open = level == OPEN_BOTTOM;
    const char* tmp = SDL_getenv("TMPDIR");
    std::string tmpl = std::string(tmp && *tmp ? tmp : "/tmp") + "/prollo-soak.XXXXXX";
    const char* made = mkdtemp(&tmpl[0]);
    if (!made) {
        std::perror("soak: mkdtemp");
        return false;
    }
    const std::string dir = made;
    bool ok = make_level(dir, opt.map.c_str(), level) && chdir(dir.c_str()) == 0;
    if (!ok) std::fprintf(stderr, "soak: cannot prepare %s\n", dir.c_str());

    std::printf("soak: level %s, %ld updates, seed %" PRIu64 "%s\n", name, opt.updates, opt.seed,
                open && opt.skip_fall ? ", fall skipped ahead" : "");
    std::printf("  %5s %8s %5s %8s %8s %6s %14s %10s %8s %9s %9s\n", "at", "updates", "games", "launches",
                "maxslots", "state", "player y", "vel y", "RSS kB", "us/update", "us/draw");

    Hands hands(opt.seed);
    const double us_per_tick = 1e6 / static_cast<double>(SDL_GetPerformanceFrequency());
    const long slices = 10;
    std::vector<Slice> slice(slices);
    long done = 0, games = 0, max_slots = 0, below = 0;
    long rss_start = -1, rss_tenth = -1, rss_end = -1;
    double max_y = -INFINITY;
    Uint64 wall0 = SDL_GetPerformanceCounter();
    // First and last 1 % of the run, for the cost at the start and the end.
    const long edge = opt.updates / 100 > 0 ? opt.updates / 100 : 1;
    double head_us = 0, tail_us = 0;
    long head_n = 0, tail_n = 0;

    // Random hands before each update, the clocks around it.
    struct Clocks : RunHooks {
        Hands& hands;
        Player* player = nullptr;
        int before = 0;
        Uint64 t0 = 0, t1 = 0;
        explicit Clocks(Hands& h) : hands(h) {}
        void beforeUpdate(Game&) override {
            hands.step();
            before = player->state;
            t0 = SDL_GetPerformanceCounter();
        }
        bool updated(Game&) override {
            t1 = SDL_GetPerformanceCounter();
            return false;
        }
    } clocks(hands);

    while (ok && done < opt.updates) {
        Run run(&clocks);
        Game& game = run.game;
        if (run.start() != 0) {
            std::fprintf(stderr, "soak: Game::init failed after %ld updates\n", done);
            ok = false;
            break;
        }
        if (!opt.paced) plim_testing_unpace(); // unpaced: an hour of play in minutes
        games++;
        hands.release();
        Player* player = find_player(game);
        if (!player) {
            std::fprintf(stderr, "soak: the level spawns no player\n");
            ok = false;
            break;
        }
        int players = 0;
        for (Entity* e : game.entities) players += dynamic_cast<Player*>(e) != nullptr;
        if (open && opt.skip_fall > 0 && games == 1) {
            // The same sums as the player's own update, without the map.
            for (long t = 0; t < opt.skip_fall; t++) {
                player->vel.y += Player::GRAVITY;
                player->pos.y += player->vel.y;
            }
            player->pos.y = std::floor(player->pos.y);
            game.camera.pos = player->pos;
        }
        if (rss_start < 0) rss_start = rss_kb();
        const double floor_y = 16.0 * game.map->height;
        const long started = done;

        clocks.player = player;
        while (done < opt.updates && run.step()) {
            const Uint64 t0 = clocks.t0, t1 = clocks.t1, t2 = SDL_GetPerformanceCounter();
            const int before = clocks.before;

            Slice& s = slice[static_cast<size_t>(done * slices / opt.updates)];
            const double up = static_cast<double>(t1 - t0) * us_per_tick;
            const double dr = static_cast<double>(t2 - t1) * us_per_tick;
            s.update_us += up;
            s.draw_us += dr;
            s.frames++;
            if (before == Player::Charging && player->state == Player::Flying) s.launches++;
            if (done < edge) head_us += up + dr, head_n++;
            if (done >= opt.updates - edge) tail_us += up + dr, tail_n++;

            long slots = 0;
            for (Entity* e : game.entities) slots += e != nullptr;
            if (slots > max_slots) max_slots = slots;
            // One trail per player and update, each living ten updates.
            if (slots > 11L * players) {
                std::fprintf(stderr, "soak: %ld slots taken by %d player(s) at update %ld\n", slots, players, done);
                ok = false;
            }
            if (!std::isfinite(player->pos.x) || !std::isfinite(player->pos.y) || !std::isfinite(player->vel.x) ||
                !std::isfinite(player->vel.y)) {
                std::fprintf(stderr, "soak: player at (%g, %g) moving (%g, %g) at update %ld\n", player->pos.x,
                             player->pos.y, player->vel.x, player->vel.y, done);
                ok = false;
            }
            if (player->pos.y > floor_y) below++;
            if (player->pos.y > max_y) max_y = player->pos.y;
            done++;

            if (done * slices % opt.updates == 0 || done == opt.updates) {
                const long at = done * slices / opt.updates;
                const Slice& c = slice[static_cast<size_t>(at - 1)];
                long rss = rss_kb();
                if (at == 1) rss_tenth = rss;
                rss_end = rss;
                long launches = 0;
                for (long i = 0; i < at; i++) launches += slice[static_cast<size_t>(i)].launches;
                std::printf("  %4ld%% %8ld %5ld %8ld %8ld %6d %14.1f %10.2f %8ld %9.1f %9.1f\n", at * 100 / slices, done,
                            games, launches, max_slots, player->state, player->pos.y, player->vel.y, rss,
                            c.frames ? c.update_us / c.frames : 0.0, c.frames ? c.draw_us / c.frames : 0.0);
                std::fflush(stdout);
            }
            if (!ok) break;
        }
        if (ok && done == started) {
            // Ending before the first frame would restart games forever.
            std::fprintf(stderr, "soak: a game ended at its first update\n");
            ok = false;
        }
    }
    const double wall = static_cast<double>(SDL_GetPerformanceCounter() - wall0) * us_per_tick / 1e6;

    if (ok) {
        std::printf("  RSS kB: start %ld, at 10 %% %ld, end %ld\n", rss_start, rss_tenth, rss_end);
        std::printf("  us per update+draw: first 1 %% %.1f, last 1 %% %.1f\n", head_n ? head_us / head_n : 0.0,
                    tail_n ? tail_us / tail_n : 0.0);
        std::printf("  games %ld, deepest player y %.1f, %.1f %% of updates below the map, wall %.1f s\n", games,
                    max_y, 100.0 * static_cast<double>(below) / static_cast<double>(done ? done : 1), wall);
        // A player that stops launching with ground under it is stuck somewhere.
        if (!open) {
            for (long i = 0; i < slices; i++) {
                if (slice[static_cast<size_t>(i)].frames > 0 && slice[static_cast<size_t>(i)].launches == 0) {
                    std::fprintf(stderr, "soak: no launch in slice %ld of the shipped level\n", i + 1);
                    ok = false;
                }
            }
        }
        if (opt.max_rss_growth >= 0 && rss_tenth >= 0 && rss_end - rss_tenth > opt.max_rss_growth) {
            std::fprintf(stderr, "soak: resident memory grew %ld kB after the first 10 %%\n", rss_end - rss_tenth);
            ok = false;
        }
    }

    if (chdir("/") != 0) std::perror("soak: chdir");
    std::remove((dir + "/res/map.tmj").c_str());
    rmdir((dir + "/res").c_str());
    rmdir(dir.c_str());
    return ok;
}

bool parse_long(const char* s, long lo, long hi, long* out) {
    char* end = nullptr;
    long v = std::strtol(s, &end, 10);
    if (*s == '\0' || *end != '\0' || v < lo || v > hi) return false;
    *out = v;
    return true;
}

void usage(const char* self) {
    std::fprintf(stderr,
                 "usage: %s [--updates N] [--level shipped|open|top|all] [--seed S]\n"
                 "       [--skip-fall T] [--map PATH] [--max-rss-growth KB] [--paced]\n"
                 "The full hour on every level: %s (216000 updates each).\n",
                 self, self);
}

} // namespace

int main(int argc, char** argv) {
    Options opt;
    for (int i = 1; i < argc; i++) {
        const char* a = argv[i];
        const char* v = i + 1 < argc ? argv[i + 1] : nullptr;
        long n = 0;
        if (!std::strcmp(a, "--help") || !std::strcmp(a, "-h")) {
            usage(argv[0]);
            return 0;
        } else if (!std::strcmp(a, "--updates") && v && parse_long(v, 1, 100000000, &n)) {
            opt.updates = n;
        } else if (!std::strcmp(a, "--seed") && v && parse_long(v, 0, 2147483647, &n)) {
            opt.seed = static_cast<uint64_t>(n);
        } else if (!std::strcmp(a, "--skip-fall") && v && parse_long(v, 0, 100000000, &n)) {
            opt.skip_fall = n;
        } else if (!std::strcmp(a, "--max-rss-growth") && v && parse_long(v, 0, 100000000, &n)) {
            opt.max_rss_growth = n;
        } else if (!std::strcmp(a, "--paced")) {
            opt.paced = true;
            continue;
        } else if (!std::strcmp(a, "--map") && v) {
            opt.map = v;
        } else if (!std::strcmp(a, "--level") && v &&
                   (!std::strcmp(v, "shipped") || !std::strcmp(v, "open") || !std::strcmp(v, "top") ||
                    !std::strcmp(v, "all"))) {
            const bool all = !std::strcmp(v, "all");
            opt.levels[SHIPPED] = all || !std::strcmp(v, "shipped");
            opt.levels[OPEN_BOTTOM] = all || !std::strcmp(v, "open");
            opt.levels[OPEN_TOP] = all || !std::strcmp(v, "top");
        } else {
            usage(argv[0]);
            return 2;
        }
        i++;
    }

    // Headless, whatever the caller's environment says: this is a tool.
    testing_support::HeadlessDrivers headless;
    SDL_LogOutputFunction default_log = nullptr;
    void* default_log_data = nullptr;
    SDL_LogGetOutputFunction(&default_log, &default_log_data);
    SDL_LogSetOutputFunction(log_line, nullptr);

    if (opt.map.empty()) {
        char* base = SDL_GetBasePath();
        opt.map = std::string(base ? base : "./") + "res/map.tmj";
        SDL_free(base);
    } else if (opt.map[0] != '/') {
        // The run changes directory; keep the caller's relative path working.
        char cwd[4096];
        if (getcwd(cwd, sizeof cwd)) opt.map = std::string(cwd) + "/" + opt.map;
    }

    bool ok = true;
    static const char* const names[3] = {"shipped", "open bottom", "open top"};
    for (int l = SHIPPED; l <= OPEN_TOP; l++)
        if (opt.levels[l]) ok = soak_level(opt, names[l], static_cast<Level>(l)) && ok;
    if (tally.total > 0) {
        std::printf("soak: %ld log line(s) during the run:\n", tally.total);
        for (size_t i = 0; i < tally.text.size(); i++) std::printf("  %8ld  %s\n", tally.count[i], tally.text[i].c_str());
    }
    SDL_LogSetOutputFunction(default_log, default_log_data);
    std::printf("soak: %s\n", ok ? "ok" : "FAILED");
    return ok ? 0 : 1;
}
