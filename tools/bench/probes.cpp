// The measurements. Each runs in a process of its own, because the
// framework starts only once per process, and prints its figures for the
// orchestrator (see bench.hpp). The game is always the real one: Game::init
// on the res/map.tmj of the working directory, the same update and draw
// that SDL_main runs.
#include "bench.hpp"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include <sys/resource.h>

#include "Entity.hpp"
#include "Game.hpp"
#include "Map.hpp"
#include "Player.hpp"
#include "filebuf.hpp"
#include "plim_testing.h"
#include "event_push.hpp"

// Linked with --wrap for these three, so every call from the game, the
// framework and the bench lands here first.
extern "C" {
void* __real_malloc(size_t size);
void* __real_calloc(size_t count, size_t size);
void* __real_realloc(void* p, size_t size);
}

namespace {

std::atomic<uint64_t> g_libc_allocations{0};

} // namespace

extern "C" void* __wrap_malloc(size_t size) {
    g_libc_allocations.fetch_add(1, std::memory_order_relaxed);
    return __real_malloc(size);
}

extern "C" void* __wrap_calloc(size_t count, size_t size) {
    g_libc_allocations.fetch_add(1, std::memory_order_relaxed);
    return __real_calloc(count, size);
}

extern "C" void* __wrap_realloc(void* p, size_t size) {
    g_libc_allocations.fetch_add(1, std::memory_order_relaxed);
    return __real_realloc(p, size);
}

namespace bench {

uint64_t libc_allocations() { return g_libc_allocations.load(std::memory_order_relaxed); }

uint64_t now_ns() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (uint64_t)ts.tv_sec * 1000000000u + (uint64_t)ts.tv_nsec;
}

double cpu_seconds() {
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    return (double)(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
           (double)(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

double percentile(std::vector<double> values, double p) {
    if (values.empty()) return 0.0;
    std::sort(values.begin(), values.end());
    size_t rank = (size_t)(p * (double)values.size() + 0.999999);
    if (rank < 1) rank = 1;
    if (rank > values.size()) rank = values.size();
    return values[rank - 1];
}

} // namespace bench

namespace {

using bench::now_ns;

// A launch of 3.2 pixels per update upward climbs for 32 updates under the
// gravity of 0.1 and is back down after about 64; relaunching after 60, or
// as soon as it has landed on something, keeps the player in the air (with
// its trail behind it) for nearly every measured frame.
const int RELAUNCH_EVERY = 60;
const double LAUNCH_VX = 1.7;
const double LAUNCH_VY = -3.2;

struct Flight {
    Player* player = nullptr;
    Vec2 spawn;
    long frame = 0;

    bool attach(Game& game) {
        for (Entity* e : game.entities) {
            player = dynamic_cast<Player*>(e);
            if (player) break;
        }
        if (!player) return false;
        spawn = player->pos;
        return true;
    }
    // Before each update; outside any timed span.
    void step() {
        if (frame++ % RELAUNCH_EVERY != 0 && player->state == Player::Flying) return;
        frame = 1;
        player->pos = spawn;
        player->vel = Vec2(LAUNCH_VX, LAUNCH_VY);
        player->remainder = Vec2();
        player->state = Player::Flying;
    }
};

void emit(const char* key, double v) { std::printf("%s %.6f\n", key, v); }
void emit_text(const char* key, const char* v) { std::printf("%s %s\n", key, v ? v : "?"); }

int fail(const char* why) {
    emit_text("error", why);
    std::fflush(stdout);
    return 1;
}

int entity_count(const Game& game) {
    int n = 0;
    for (const Entity* e : game.entities) n += e != nullptr;
    return n;
}

int drawn_cells(const Map& map) {
    int n = 0;
    for (uint32_t i = 0; i < map.width * map.height; i++) n += map.data[i] != 0 && map.data[i] <= 29;
    return n;
}

typedef void (*GlFinishFn)(void);
typedef const unsigned char* (*GlGetStringFn)(unsigned);
const unsigned GL_RENDERER_NAME = 0x1F01;

// The GL renderer queues its work; a frame is only done once the driver has
// finished it, so both kinds of frame wait for that before the clock stops.
struct Renderer {
    char name[64] = "?";
    char gl[128] = "";
    GlFinishFn finish = nullptr;

    void query(SDL_Renderer* r) {
        SDL_RendererInfo info{};
        if (SDL_GetRendererInfo(r, &info) == 0) SDL_strlcpy(name, info.name, sizeof name);
        if (std::strncmp(name, "opengl", 6) != 0) return;
        finish = (GlFinishFn)SDL_GL_GetProcAddress("glFinish");
        GlGetStringFn get = (GlGetStringFn)SDL_GL_GetProcAddress("glGetString");
        const unsigned char* s = get ? get(GL_RENDERER_NAME) : nullptr;
        if (s) SDL_strlcpy(gl, (const char*)s, sizeof gl);
    }
    void emit() const {
        emit_text("renderer", name);
        if (gl[0]) emit_text("gl", gl);
    }
};

struct FrameTimes {
    std::vector<double> total, update, draw, present; // microseconds
    void reserve(size_t n) {
        total.reserve(n);
        update.reserve(n);
        draw.reserve(n);
        present.reserve(n);
    }
};

std::atomic<uint64_t> g_sdl_allocations{0};
SDL_malloc_func g_sdl_malloc;
SDL_calloc_func g_sdl_calloc;
SDL_realloc_func g_sdl_realloc;
SDL_free_func g_sdl_free;

void* counted_malloc(size_t n) {
    g_sdl_allocations++;
    return g_sdl_malloc(n);
}
void* counted_calloc(size_t c, size_t n) {
    g_sdl_allocations++;
    return g_sdl_calloc(c, n);
}
void* counted_realloc(void* p, size_t n) {
    g_sdl_allocations++;
    return g_sdl_realloc(p, n);
}

// Before SDL allocates anything, so that the count sees every call.
void count_sdl_allocations() {
    SDL_GetMemoryFunctions(&g_sdl_malloc, &g_sdl_calloc, &g_sdl_realloc, &g_sdl_free);
    SDL_SetMemoryFunctions(counted_malloc, counted_calloc, counted_realloc, g_sdl_free);
}

// probe-frames BUDGET_MS MAX_FRAMES: the game's frame (update, begin, draw,
// end) against a bare frame (begin, end) with pacing off, in alternating
// blocks so that drift in the machine touches both alike.
int probe_frames(int argc, char** argv) {
    if (argc < 4) return fail("usage");
    const double budget_us = std::atof(argv[2]) * 1000.0;
    const long max_frames = std::atol(argv[3]);

    Game game;
    if (game.init() != 0) return fail("Game::init failed");
    plim_testing_unpace();
    Flight flight;
    if (!flight.attach(game)) return fail("no player on the map");
    Renderer rend;
    rend.query(plim_testing_renderer());

    FrameTimes g, b;
    uint64_t allocs = 0, sdl_allocs = 0, bare_sdl_allocs = 0, game_frames = 0;
    double entities = 0, flying = 0;
    bool quit = false;
    auto game_frame = [&](bool record) {
        flight.step();
        uint64_t a0 = bench::libc_allocations(), s0 = g_sdl_allocations;
        uint64_t t0 = now_ns();
        quit |= game.update();
        uint64_t t1 = now_ns();
        PLIM_DrawBegin();
        game.draw();
        uint64_t t2 = now_ns();
        PLIM_DrawEnd();
        if (rend.finish) rend.finish();
        uint64_t t3 = now_ns();
        if (!record) return;
        allocs += bench::libc_allocations() - a0;
        sdl_allocs += g_sdl_allocations - s0;
        game_frames++;
        entities += entity_count(game);
        flying += flight.player->state == Player::Flying;
        g.total.push_back((double)(t3 - t0) / 1e3);
        g.update.push_back((double)(t1 - t0) / 1e3);
        g.draw.push_back((double)(t2 - t1) / 1e3);
        g.present.push_back((double)(t3 - t2) / 1e3);
    };
    auto bare_frame = [&](bool record) {
        uint64_t s0 = g_sdl_allocations;
        uint64_t t0 = now_ns();
        PLIM_DrawBegin();
        uint64_t t1 = now_ns();
        PLIM_DrawEnd();
        if (rend.finish) rend.finish();
        uint64_t t2 = now_ns();
        if (!record) return;
        bare_sdl_allocs += g_sdl_allocations - s0;
        b.total.push_back((double)(t2 - t0) / 1e3);
        b.draw.push_back((double)(t1 - t0) / 1e3);
        b.present.push_back((double)(t2 - t1) / 1e3);
    };

    // Where Game::draw spends its time, on the renderers that draw at once
    // (GL only queues here and renders in PLIM_DrawEnd): the same steps in
    // the same order, timed one by one.
    std::vector<double> clear_us, map_us, sprites_us;
    auto split_frame = [&]() {
        flight.step();
        quit |= game.update();
        PLIM_DrawBegin();
        uint64_t t0 = now_ns();
        PLIM_DrawSetColor(0.0f, 0.0f, 0.0f);
        PLIM_DrawClear();
        uint64_t t1 = now_ns();
        game.map->draw(game.camera);
        uint64_t t2 = now_ns();
        // The layers in use, lowest first: trails, then the player.
        for (int layer : {-1, 0})
            for (Entity* e : game.entities)
                if (e && e->drawLayer() == layer) e->draw(game.camera);
        uint64_t t3 = now_ns();
        PLIM_DrawEnd();
        clear_us.push_back((double)(t1 - t0) / 1e3);
        map_us.push_back((double)(t2 - t1) / 1e3);
        sprites_us.push_back((double)(t3 - t2) / 1e3);
    };

    // Warm-up, which also tells how many frames fit the budget.
    const int WARM = 60;
    uint64_t w0 = now_ns();
    for (int i = 0; i < WARM; i++) game_frame(false);
    for (int i = 0; i < WARM; i++) bare_frame(false);
    uint64_t w2 = now_ns();
    double pair_us = (double)(w2 - w0) / 1e3 / WARM;
    long frames = pair_us > 0 ? (long)(budget_us / pair_us) : max_frames;
    if (frames > max_frames) frames = max_frames;
    const long BLOCKS = 10;
    if (frames < 3 * BLOCKS) frames = 3 * BLOCKS;
    g.reserve((size_t)frames);
    b.reserve((size_t)frames);
    // The split frames are few, and taken in the same blocks so that they
    // see the machine as the others do.
    for (long blk = 0; blk < BLOCKS; blk++) {
        for (long i = 0; i < frames / BLOCKS; i++) bare_frame(true);
        for (long i = 0; i < frames / BLOCKS; i++) game_frame(true);
        if (!rend.finish)
            for (long i = 0; i < frames / BLOCKS / 4; i++) split_frame();
    }
    if (quit) return fail("the game asked to stop while measured");

    rend.emit();
    emit("cells", (double)game.map->width * game.map->height);
    emit("drawn_cells", drawn_cells(*game.map));
    emit("frames", (double)game_frames);
    emit("entities", entities / (double)game_frames);
    emit("in_flight", flying / (double)game_frames);
    emit("allocs_per_frame", (double)allocs / (double)game_frames);
    emit("sdl_allocs_per_frame", (double)sdl_allocs / (double)game_frames);
    emit("bare_sdl_allocs_per_frame", (double)bare_sdl_allocs / (double)b.total.size());
    emit("game_med", bench::percentile(g.total, 0.5));
    emit("game_p99", bench::percentile(g.total, 0.99));
    emit("game_update_med", bench::percentile(g.update, 0.5));
    emit("game_draw_med", bench::percentile(g.draw, 0.5));
    emit("game_present_med", bench::percentile(g.present, 0.5));
    if (!map_us.empty()) {
        emit("split_clear_med", bench::percentile(clear_us, 0.5));
        emit("split_map_med", bench::percentile(map_us, 0.5));
        emit("split_sprites_med", bench::percentile(sprites_us, 0.5));
    }
    emit("bare_med", bench::percentile(b.total, 0.5));
    emit("bare_p99", bench::percentile(b.total, 0.99));
    emit("bare_begin_med", bench::percentile(b.draw, 0.5));
    emit("bare_present_med", bench::percentile(b.present, 0.5));
    return 0;
}

const uint64_t PERIOD_MS = 16; // the game's 1000 / 60, remainder dropped

void emit_intervals(const std::vector<double>& ms) {
    emit("interval_med", bench::percentile(ms, 0.5));
    emit("interval_p99", bench::percentile(ms, 0.99));
    emit("interval_max", bench::percentile(ms, 1.0));
    emit("frames", (double)ms.size());
}

// The window, renderer, render target and audio device the framework opens,
// without the framework.
struct BareSdl {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* target = nullptr;
    bool audio = false;

    bool open() {
        if (SDL_Init(SDL_INIT_VIDEO) < 0) return false;
        audio = Mix_OpenAudio(44100, AUDIO_S16LSB, 8, 1024) == 0;
        if (!audio) return false;
        window = SDL_CreateWindow("bare", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 256, 256,
                                  SDL_WINDOW_RESIZABLE);
        if (!window) return false;
        renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED);
        if (!renderer) return false;
        target = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_TARGET, 256, 256);
        return target != nullptr;
    }
    ~BareSdl() {
        if (target) SDL_DestroyTexture(target);
        if (renderer) SDL_DestroyRenderer(renderer);
        if (window) SDL_DestroyWindow(window);
        if (audio) Mix_CloseAudio();
        SDL_Quit();
    }
};

// probe-paced game|frame|bare SECONDS: per cent of one core and the
// intervals between presents, paced at 16 ms. "frame" is the framework's
// empty frame (begin, end) after Game::init; "bare" is plain SDL. The
// offscreen driver's present does not make GL render anything, so on GL
// every kind waits for the driver after its present, as a window on a
// display would make it work.
int probe_paced(int argc, char** argv) {
    if (argc < 4) return fail("usage");
    const bool bare = std::strcmp(argv[2], "bare") == 0;
    const bool empty = std::strcmp(argv[2], "frame") == 0;
    const uint64_t run_ns = (uint64_t)(std::atof(argv[3]) * 1e9);
    const int WARM = 30;
    std::vector<double> ms;
    ms.reserve(2048);
    double cpu0 = 0;
    uint64_t wall0 = 0, last = 0;
    auto frame_done = [&](long i) {
        uint64_t t = now_ns();
        if (i == WARM) {
            cpu0 = bench::cpu_seconds();
            wall0 = t;
        } else if (i > WARM) {
            ms.push_back((double)(t - last) / 1e6);
        }
        last = t;
        return i < WARM || t - wall0 < run_ns;
    };

    Renderer rend;
    if (bare) {
        BareSdl sdl;
        if (!sdl.open()) return fail(SDL_GetError());
        rend.query(sdl.renderer);
        uint64_t next = SDL_GetTicks64();
        for (long i = 0;; i++) {
            next += PERIOD_MS;
            SDL_Event ev;
            while (SDL_PollEvent(&ev)) {
            }
            SDL_SetRenderDrawColor(sdl.renderer, 0, 0, 0, 255);
            SDL_RenderClear(sdl.renderer);
            uint64_t now = SDL_GetTicks64();
            if (now < next)
                SDL_Delay((uint32_t)(next - now));
            else
                next = now;
            SDL_RenderPresent(sdl.renderer);
            if (rend.finish) rend.finish();
            if (!frame_done(i)) break;
        }
    } else {
        Game game;
        if (game.init() != 0) return fail("Game::init failed");
        Flight flight;
        if (!flight.attach(game)) return fail("no player on the map");
        rend.query(plim_testing_renderer());
        for (long i = 0;; i++) {
            if (empty) {
                PLIM_CycleEvents();
                PLIM_DrawBegin();
                PLIM_DrawEnd();
            } else {
                flight.step();
                if (game.update()) return fail("the game asked to stop while measured");
                PLIM_DrawBegin();
                game.draw();
                PLIM_DrawEnd();
            }
            if (rend.finish) rend.finish();
            if (!frame_done(i)) break;
        }
    }
    double cpu = bench::cpu_seconds() - cpu0;
    double wall = (double)(last - wall0) / 1e9;
    rend.emit();
    emit("cpu_percent", 100.0 * cpu / wall);
    emit_intervals(ms);
    return 0;
}

int g_menu_enters = 0, g_menu_leaves = 0;
SDL_LogOutputFunction g_log_out = nullptr;
void* g_log_data = nullptr;

void watch_log(void* data, int category, SDL_LogPriority priority, const char* message) {
    (void)data;
    if (std::strcmp(message, "entering bind menu") == 0) g_menu_enters++;
    if (std::strcmp(message, "leaving bind menu") == 0) g_menu_leaves++;
    if (g_log_out) g_log_out(g_log_data, category, priority, message);
}

// probe-menu SECONDS: per cent of one core while the binding window is open
// and nobody presses anything, and the same wait with it closed.
int probe_menu(int argc, char** argv) {
    if (argc < 3) return fail("usage");
    const Uint32 ms = (Uint32)(std::atof(argv[2]) * 1000.0);
    SDL_LogGetOutputFunction(&g_log_out, &g_log_data);
    SDL_LogSetOutputFunction(watch_log, nullptr);

    Game game;
    if (game.init() != 0) return fail("Game::init failed");
    Renderer rend;
    rend.query(plim_testing_renderer());
    game.update();
    PLIM_DrawBegin();
    game.draw();
    PLIM_DrawEnd();

    double c0 = bench::cpu_seconds();
    uint64_t t0 = now_ns();
    SDL_Delay(ms);
    double idle = 100.0 * (bench::cpu_seconds() - c0) / ((double)(now_ns() - t0) / 1e9);

    testing_support::DelayedKey escape(ms, SDL_SCANCODE_ESCAPE);
    if (!escape.armed()) return fail(SDL_GetError());
    testing_support::push_key(SDL_KEYDOWN, SDL_SCANCODE_F1);
    c0 = bench::cpu_seconds();
    t0 = now_ns();
    PLIM_CycleEvents();
    double wall = (double)(now_ns() - t0) / 1e9;
    double menu = 100.0 * (bench::cpu_seconds() - c0) / wall;
    if (g_menu_enters != 1 || g_menu_leaves != 1) return fail("the binding window did not open and close");

    rend.emit();
    emit("menu_percent", menu);
    emit("menu_seconds", wall);
    emit("idle_percent", idle);
    return 0;
}

// probe-start game|bare: the path to the first presented frame, with time
// stamps the parent sets against the moment it started this process. The
// game side does what SDL_main does up to its first PLIM_DrawEnd.
int probe_start(int argc, char** argv) {
    const uint64_t t_main = now_ns();
    if (argc < 3) return fail("usage");
    if (std::strcmp(argv[2], "bare") == 0) {
        uint64_t t_ready = 0, t_frame = 0;
        {
            BareSdl sdl;
            if (!sdl.open()) return fail(SDL_GetError());
            t_ready = now_ns();
            SDL_RenderClear(sdl.renderer);
            SDL_RenderPresent(sdl.renderer);
            t_frame = now_ns();
        }
        std::printf("t_main %llu\nt_ready %llu\nt_frame %llu\n", (unsigned long long)t_main,
                    (unsigned long long)t_ready, (unsigned long long)t_frame);
        return 0;
    }
    Game game;
    if (game.init() != 0) return fail("Game::init failed");
    const uint64_t t_ready = now_ns();
    game.update();
    PLIM_DrawBegin();
    game.draw();
    // What PLIM_DrawEnd is about to sleep: the first frame waits for the
    // deadline one period after PLIM_Init.
    uint64_t ticks = SDL_GetTicks64();
    uint64_t deadline = plim_testing_deadline();
    uint64_t wait_ms = deadline > ticks ? deadline - ticks : 0;
    PLIM_DrawEnd();
    const uint64_t t_frame = now_ns();
    std::printf("t_main %llu\nt_ready %llu\nt_frame %llu\nwait_ms %llu\n", (unsigned long long)t_main,
                (unsigned long long)t_ready, (unsigned long long)t_frame, (unsigned long long)wait_ms);
    std::fflush(stdout);
    filebuf_deinit();
    return 0;
}

// probe-lookup: what asking for an image already loaded costs, as every
// sprite and the map do each frame.
int probe_lookup() {
    Game game;
    if (game.init() != 0) return fail("Game::init failed");
    static const char* const paths[] = {"res/tset.bmp", "res/player.bmp", "res/missing.bmp"};
    int ids[3];
    for (int i = 0; i < 3; i++) ids[i] = PLIM_ImageLoad(paths[i]);
    if (ids[2] < 0) return fail("res/missing.bmp did not load");

    const int CALLS = 10000;
    int outstanding0 = SDL_GetNumAllocations();
    uint64_t sdl0 = g_sdl_allocations, libc0 = bench::libc_allocations();
    int same = 0;
    uint64_t t0 = now_ns();
    // The last of the three, the longest search through the table.
    for (int i = 0; i < CALLS; i++) same += PLIM_ImageLoad(paths[2]) == ids[2];
    uint64_t t1 = now_ns();
    uint64_t sdl = g_sdl_allocations - sdl0, libc = bench::libc_allocations() - libc0;
    int outstanding = SDL_GetNumAllocations() - outstanding0;

    emit("calls", CALLS);
    emit("same_id", same);
    emit("sdl_allocations", (double)sdl);
    emit("sdl_outstanding", outstanding);
    emit("libc_allocations", (double)libc);
    emit("ns_per_lookup", (double)(t1 - t0) / CALLS);
    return 0;
}

} // namespace

namespace bench {

int run_probe(int argc, char** argv) {
    const char* mode = argv[1];
    count_sdl_allocations();
    int rc = 2;
    if (std::strcmp(mode, "probe-frames") == 0) rc = probe_frames(argc, argv);
    else if (std::strcmp(mode, "probe-paced") == 0) rc = probe_paced(argc, argv);
    else if (std::strcmp(mode, "probe-menu") == 0) rc = probe_menu(argc, argv);
    else if (std::strcmp(mode, "probe-start") == 0) rc = probe_start(argc, argv);
    else if (std::strcmp(mode, "probe-lookup") == 0) rc = probe_lookup();
    else std::fprintf(stderr, "bench: unknown probe %s\n", mode);
    std::fflush(stdout);
    filebuf_deinit();
    return rc;
}

} // namespace bench
