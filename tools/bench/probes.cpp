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
#include "config.hpp"
#include "filebuf.hpp"
#include "event_push.hpp"
#include "plim_testing.h"
#include "display_list.hpp"

// The allocation counter preloaded by the bench (alloc_count.cpp); null
// when this runs without it.
extern "C" unsigned long long bench_allocations(void) __attribute__((weak));

// --- the recorder ------------------------------------------------------------
//
// The bench links with --wrap for the SDL and SDL_mixer calls that make a
// game frame, so the framework's calls land here first. Off, each costs one
// test; on, it also notes the call for the display list (display_list.hpp).
// Calls from inside SDL itself are not wrapped.
extern "C" {
int __real_SDL_SetRenderDrawColor(SDL_Renderer* r, Uint8 red, Uint8 green, Uint8 blue, Uint8 alpha);
int __real_SDL_RenderClear(SDL_Renderer* r);
int __real_SDL_SetTextureColorMod(SDL_Texture* t, Uint8 red, Uint8 green, Uint8 blue);
int __real_SDL_RenderCopyEx(SDL_Renderer* r, SDL_Texture* t, const SDL_Rect* src, const SDL_Rect* dst,
                            double angle, const SDL_Point* center, SDL_RendererFlip flip);
int __real_SDL_RenderDrawLine(SDL_Renderer* r, int x0, int y0, int x1, int y1);
int __real_Mix_PlayChannel(int channel, Mix_Chunk* chunk, int loops);
}

namespace {

struct Recorder {
    bool on = false;
    bool faithful = true; // false once a call came that the list cannot hold
    dl::Frame frame;

    static int image_of(SDL_Texture* t) {
        for (int i = 0; i < PLIM_IMAGE_SLOTS; i++)
            if (plim_testing_image(i).texture == t) return i;
        return -1;
    }
    static int sound_of(Mix_Chunk* c) {
        for (int i = 0; i < PLIM_SOUND_SLOTS; i++)
            if (plim_testing_sound(i) == c) return i;
        return -1;
    }
    void add(const dl::Op& op) { frame.push_back(op); }
};

Recorder g_rec;

void rect(int32_t out[4], const SDL_Rect* r, int w, int h) {
    if (r) {
        out[0] = r->x, out[1] = r->y, out[2] = r->w, out[3] = r->h;
    } else {
        out[0] = 0, out[1] = 0, out[2] = w, out[3] = h;
    }
}

} // namespace

extern "C" int __wrap_SDL_SetRenderDrawColor(SDL_Renderer* r, Uint8 red, Uint8 green, Uint8 blue, Uint8 alpha) {
    if (g_rec.on) {
        dl::Op op;
        op.kind = dl::DRAW_COLOR;
        op.r = red, op.g = green, op.b = blue;
        g_rec.faithful &= alpha == 255;
        g_rec.add(op);
    }
    return __real_SDL_SetRenderDrawColor(r, red, green, blue, alpha);
}

extern "C" int __wrap_SDL_RenderClear(SDL_Renderer* r) {
    if (g_rec.on) {
        dl::Op op;
        op.kind = dl::CLEAR;
        g_rec.add(op);
    }
    return __real_SDL_RenderClear(r);
}

extern "C" int __wrap_SDL_SetTextureColorMod(SDL_Texture* t, Uint8 red, Uint8 green, Uint8 blue) {
    if (g_rec.on) {
        dl::Op op;
        op.kind = dl::COLOR_MOD;
        int i = Recorder::image_of(t);
        g_rec.faithful &= i >= 0;
        op.image = (uint8_t)(i < 0 ? 0 : i);
        op.r = red, op.g = green, op.b = blue;
        g_rec.add(op);
    }
    return __real_SDL_SetTextureColorMod(t, red, green, blue);
}

extern "C" int __wrap_SDL_RenderCopyEx(SDL_Renderer* r, SDL_Texture* t, const SDL_Rect* src, const SDL_Rect* dst,
                                       double angle, const SDL_Point* center, SDL_RendererFlip flip) {
    if (g_rec.on) {
        dl::Op op;
        op.kind = dl::COPY;
        int i = Recorder::image_of(t);
        g_rec.faithful &= i >= 0 && center == nullptr;
        op.image = (uint8_t)(i < 0 ? 0 : i);
        int w = plim_testing_image(i).width, h = plim_testing_image(i).height;
        rect(op.src, src, w, h);
        rect(op.dst, dst, CFG_DWIDTH, CFG_DHEIGHT);
        op.angle = angle;
        op.flip = (uint8_t)flip;
        g_rec.add(op);
    }
    return __real_SDL_RenderCopyEx(r, t, src, dst, angle, center, flip);
}

extern "C" int __wrap_SDL_RenderDrawLine(SDL_Renderer* r, int x0, int y0, int x1, int y1) {
    if (g_rec.on) {
        dl::Op op;
        op.kind = dl::LINE;
        op.dst[0] = x0, op.dst[1] = y0, op.dst[2] = x1, op.dst[3] = y1;
        g_rec.add(op);
    }
    return __real_SDL_RenderDrawLine(r, x0, y0, x1, y1);
}

extern "C" int __wrap_Mix_PlayChannel(int channel, Mix_Chunk* chunk, int loops) {
    if (g_rec.on) {
        dl::Op op;
        op.kind = dl::SOUND;
        int i = Recorder::sound_of(chunk);
        g_rec.faithful &= i >= 0 && channel == -1 && loops == 0;
        op.image = (uint8_t)(i < 0 ? 0 : i);
        g_rec.add(op);
    }
    return __real_Mix_PlayChannel(channel, chunk, loops);
}

namespace bench {

uint64_t allocations() { return bench_allocations ? bench_allocations() : 0; }

bool counting_allocations() { return bench_allocations != nullptr; }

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
    for (uint32_t i = 0; i < map.width * map.height; i++) n += map.data[i] != CELL_EMPTY && map.data[i] <= CELL_LAST_DRAWN;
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

// The image slot of the tile set, for telling tiles from sprites.
int tileset_slot() {
    for (int i = 0; i < PLIM_IMAGE_SLOTS; i++)
        if (plim_testing_image(i).path && std::strcmp(plim_testing_image(i).path, "res/tset.bmp") == 0) return i;
    return -1;
}

uint64_t target_hash() {
    const int w = CFG_DWIDTH, h = CFG_DHEIGHT;
    std::vector<uint32_t> px((size_t)w * h);
    if (SDL_RenderReadPixels(plim_testing_renderer(), nullptr, SDL_PIXELFORMAT_RGB888, px.data(), w * 4) != 0) return 0;
    for (uint32_t& p : px) p &= 0xFFFFFF;
    return dl::pixel_hash(px.data(), px.size());
}

// probe-frames FRAMES [RECORD_FILE]: the game's frame (update, begin, draw,
// end) against the framework's empty frame (begin, end) with pacing off, in
// alternating blocks so that drift in the machine touches both alike. The
// sequence depends only on FRAMES, so a run with RECORD_FILE draws exactly
// the frames of a timed run: it writes them as a display list, hashes the
// check frames' targets and counts tiles instead of timing anything.
int probe_frames(int argc, char** argv) {
    if (argc < 3) return fail("usage");
    const long frames = std::max(30L, std::atol(argv[2]));
    const char* record_path = argc > 3 ? argv[3] : nullptr;

    Game game;
    if (game.init() != 0) return fail("Game::init failed");
    plim_testing_unpace();
    Flight flight;
    if (!flight.attach(game)) return fail("no player on the map");
    Renderer rend;
    rend.query(plim_testing_renderer());
    FILE* rec = nullptr;
    if (record_path && !(rec = std::fopen(record_path, "wb"))) return fail("cannot write the display list");
    // The images load as the game first asks for them, the player's sprite
    // in its first update and the tile set in the first draw; the list names
    // them once the first frame has been made.
    int tset = -1;
    auto write_header = [&]() {
        dl::Header h;
        for (int i = 0; i < PLIM_IMAGE_SLOTS && plim_testing_image(i).texture; i++)
            h.images.push_back(plim_testing_image(i).path ? plim_testing_image(i).path : "");
        for (int i = 0; i < PLIM_SOUND_SLOTS && plim_testing_sound(i); i++) h.sounds.push_back(CFG_SOUNDS[i].path);
        tset = tileset_slot();
        return dl::write_header(rec, h);
    };
    long recorded = 0;
    double handed = 0, on_screen = 0;
    // Recording brackets the update (its sounds) and the drawing, and ends
    // before PLIM_DrawEnd, whose window work the reference does its own way.
    auto record_begin = [&]() {
        if (!rec) return;
        g_rec.frame.clear();
        g_rec.on = true;
    };
    auto record_end = [&]() {
        if (!rec) return;
        g_rec.on = false;
        if (recorded == 0 && !write_header()) g_rec.faithful = false;
        if (dl::is_check_frame(recorded))
            std::printf("hash_%ld %016llx\n", recorded, (unsigned long long)target_hash());
        for (const dl::Op& op : g_rec.frame) {
            if (op.kind != dl::COPY || op.image != tset) continue;
            handed++;
            on_screen += op.dst[0] < CFG_DWIDTH && op.dst[0] + op.dst[2] > 0 &&
                         op.dst[1] < CFG_DHEIGHT && op.dst[1] + op.dst[3] > 0;
        }
        if (!dl::write_frame(rec, g_rec.frame)) g_rec.faithful = false;
        recorded++;
    };

    FrameTimes g, b;
    uint64_t allocs = 0, bare_allocs = 0, game_frames = 0;
    double entities = 0, flying = 0;
    bool quit = false;
    auto game_frame = [&](bool record) {
        flight.step();
        record_begin();
        uint64_t a0 = bench::allocations();
        uint64_t t0 = now_ns();
        quit |= game.update();
        uint64_t t1 = now_ns();
        PLIM_DrawBegin();
        game.draw();
        uint64_t t2 = now_ns();
        record_end();
        PLIM_DrawEnd();
        if (rend.finish) rend.finish();
        uint64_t t3 = now_ns();
        if (!record) return;
        allocs += bench::allocations() - a0;
        game_frames++;
        entities += entity_count(game);
        flying += flight.player->state == Player::Flying;
        g.total.push_back((double)(t3 - t0) / 1e3);
        g.update.push_back((double)(t1 - t0) / 1e3);
        g.draw.push_back((double)(t2 - t1) / 1e3);
        g.present.push_back((double)(t3 - t2) / 1e3);
    };
    auto bare_frame = [&](bool record) {
        uint64_t a0 = bench::allocations();
        uint64_t t0 = now_ns();
        PLIM_CycleEvents();
        PLIM_DrawBegin();
        uint64_t t1 = now_ns();
        PLIM_DrawEnd();
        if (rend.finish) rend.finish();
        uint64_t t2 = now_ns();
        if (!record) return;
        bare_allocs += bench::allocations() - a0;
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
        record_begin();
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
        record_end();
        PLIM_DrawEnd();
        clear_us.push_back((double)(t1 - t0) / 1e3);
        map_us.push_back((double)(t2 - t1) / 1e3);
        sprites_us.push_back((double)(t3 - t2) / 1e3);
    };

    const int WARM = 60;
    for (int i = 0; i < WARM; i++) game_frame(false);
    for (int i = 0; i < WARM; i++) bare_frame(false);
    const long BLOCKS = 10;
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
    // The end state, which a recording run and a timed run must share.
    emit("end_x", flight.player->pos.x);
    emit("end_y", flight.player->pos.y);
    emit("end_tick", (double)PLIM_GetTick());
    emit("cells", (double)game.map->width * game.map->height);
    emit("drawn_cells", drawn_cells(*game.map));
    if (rec) {
        bool ok = std::fclose(rec) == 0 && g_rec.faithful;
        if (!ok) return fail("the display list is incomplete");
        emit("recorded", (double)recorded);
        emit("tiles_handed", handed / (double)recorded);
        emit("tiles_on_screen", on_screen / (double)recorded);
        return 0;
    }
    emit("frames", (double)game_frames);
    emit("entities", entities / (double)game_frames);
    emit("in_flight", flying / (double)game_frames);
    if (bench::counting_allocations()) {
        emit("allocs_per_frame", (double)allocs / (double)game_frames);
        emit("bare_allocs_per_frame", (double)bare_allocs / (double)b.total.size());
    }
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

void emit_intervals(const std::vector<double>& ms) {
    emit("interval_med", bench::percentile(ms, 0.5));
    emit("interval_p99", bench::percentile(ms, 0.99));
    emit("interval_max", bench::percentile(ms, 1.0));
    emit("frames", (double)ms.size());
}

// probe-paced game|frame SECONDS: per cent of one core and the intervals
// between presents, paced at 16 ms. "frame" is the framework's empty frame
// (events, begin, end) after Game::init. The offscreen driver's present
// does not make GL render anything, so on GL every kind waits for the
// driver after its present, as a window on a display would make it work.
int probe_paced(int argc, char** argv) {
    if (argc < 4) return fail("usage");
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
        return i <= WARM || t - wall0 < run_ns;
    };

    Renderer rend;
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

// probe-start: the path to the first presented frame, with time stamps the
// parent sets against the moment it started this process. It does what
// SDL_main does up to its first PLIM_DrawEnd.
int probe_start() {
    const uint64_t t_main = now_ns();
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
    uint64_t a0 = bench::allocations();
    int same = 0;
    uint64_t t0 = now_ns();
    // The last of the three, the longest search through the table.
    for (int i = 0; i < CALLS; i++) same += PLIM_ImageLoad(paths[2]) == ids[2];
    uint64_t t1 = now_ns();
    uint64_t allocs = bench::allocations() - a0;

    emit("calls", CALLS);
    emit("same_id", same);
    if (bench::counting_allocations()) emit("allocations", (double)allocs);
    emit("ns_per_lookup", (double)(t1 - t0) / CALLS);
    return 0;
}

const uint64_t PERIOD_MS = 16; // the game's 1000 / 60, remainder dropped

// probe-fall MINUTES...: a player falling out of the bottom of the map,
// with nothing to land on, updated as fast as it goes (no drawing, no
// pacing) for the given minutes of play at 62.5 updates a second. At each
// mark it reports the median cost of the next updates. Motion is one
// collision test per pixel and the fall has no speed limit, so this grows.
int probe_fall(int argc, char** argv) {
    Game game;
    if (game.init() != 0) return fail("Game::init failed");
    plim_testing_unpace();
    Player* player = nullptr;
    for (Entity* e : game.entities)
        if ((player = dynamic_cast<Player*>(e))) break;
    if (!player) return fail("no player on the map");

    const double UPDATES_PER_MINUTE = 60.0 * 1000.0 / PERIOD_MS;
    const int SAMPLE = 120;
    long done = 0;
    for (int a = 2; a < argc; a++) {
        const double minutes = std::atof(argv[a]);
        const long mark = (long)(minutes * UPDATES_PER_MINUTE);
        for (; done < mark; done++)
            if (game.update()) return fail("the game asked to stop while falling");
        std::vector<double> us;
        for (int i = 0; i < SAMPLE; i++, done++) {
            uint64_t t0 = now_ns();
            if (game.update()) return fail("the game asked to stop while falling");
            us.push_back((double)(now_ns() - t0) / 1e3);
        }
        char key[64];
        std::snprintf(key, sizeof key, "fall_us_%g", minutes);
        emit(key, bench::percentile(us, 0.5));
        std::snprintf(key, sizeof key, "fall_speed_%g", minutes);
        emit(key, player->vel.y);
        std::snprintf(key, sizeof key, "fall_y_%g", minutes);
        emit(key, player->pos.y);
    }
    std::fflush(stdout);
    return 0;
}

} // namespace

namespace bench {

int run_probe(int argc, char** argv) {
    const char* mode = argv[1];
    int rc = 2;
    if (std::strcmp(mode, "probe-frames") == 0) rc = probe_frames(argc, argv);
    else if (std::strcmp(mode, "probe-paced") == 0) rc = probe_paced(argc, argv);
    else if (std::strcmp(mode, "probe-menu") == 0) rc = probe_menu(argc, argv);
    else if (std::strcmp(mode, "probe-start") == 0) rc = probe_start();
    else if (std::strcmp(mode, "probe-lookup") == 0) rc = probe_lookup();
    else if (std::strcmp(mode, "probe-fall") == 0) rc = probe_fall(argc, argv);
    else std::fprintf(stderr, "bench: unknown probe %s\n", mode);
    std::fflush(stdout);
    filebuf_deinit();
    return rc;
}

} // namespace bench
