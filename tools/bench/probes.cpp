// The measurements. Each runs in a process of its own, because the
// framework starts only once per process, and prints its figures for the
// orchestrator (see bench.hpp). The game is always the real one, driven
// through Run as SDL_main drives it: Game::init on the res/map.tmj of the
// working directory, the same update, draw and end of frame, with the
// bench's clocks in its hooks.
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
#include "Run.hpp"
#include "RunHooks.hpp"
#include "config.hpp"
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
int __real_PLIM_DrawEnd(void);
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

// What the frame loop does not show between its steps, noted from inside
// the wrapped calls: the moment a game frame's drawing ends (PLIM_DrawEnd
// is called), and, for the split frames, the moments the map's first tile
// and the first sprite or line go to SDL. Zero until noted.
// A probe's part in a run: the loop's hooks, and the end of the drawing.
class ProbeHooks : public RunHooks {
public:
    virtual void drawn() {} // PLIM_DrawEnd was called and has not run yet
};

struct Stamps {
    ProbeHooks* probe = nullptr; // told when a frame's drawing ends
    bool split = false;
    SDL_Texture* tileset = nullptr;
    uint64_t tiles = 0, sprites = 0;

    void copy(SDL_Texture* t) {
        if (!split) return;
        if (t == tileset) {
            if (!tiles) tiles = bench::now_ns();
        } else {
            sprite();
        }
    }
    void sprite() {
        if (split && tiles && !sprites) sprites = bench::now_ns();
    }
};

Stamps g_stamps;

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
    g_stamps.copy(t);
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
    g_stamps.sprite();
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

extern "C" int __wrap_PLIM_DrawEnd(void) {
    if (g_stamps.probe) g_stamps.probe->drawn();
    return __real_PLIM_DrawEnd();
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
    void wait() const {
        if (finish) finish();
    }
    void emit() const {
        emit_text("renderer", name);
        if (gl[0]) emit_text("gl", gl);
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

double us(uint64_t from, uint64_t to) { return (double)(to - from) / 1e3; }

// The game's frames as a display list: what the update (its sounds) and
// the drawing hand SDL, up to PLIM_DrawEnd, whose window work the reference
// does its own way. The check frames' targets are hashed there too, and the
// tile copies counted.
struct ListWriter {
    FILE* file = nullptr;
    long recorded = 0;
    double handed = 0, on_screen = 0;
    int tset = -1;

    bool open(const char* path) { return (file = std::fopen(path, "wb")) != nullptr; }

    // The images load as the game first asks for them, the player's sprite
    // in its first update and the tile set in the first draw; the list names
    // them once the first frame has been made.
    bool write_header() {
        dl::Header h;
        for (int i = 0; i < PLIM_IMAGE_SLOTS && plim_testing_image(i).texture; i++)
            h.images.push_back(plim_testing_image(i).path ? plim_testing_image(i).path : "");
        for (int i = 0; i < PLIM_SOUND_SLOTS && plim_testing_sound(i); i++) h.sounds.push_back(CFG_SOUNDS[i].path);
        tset = tileset_slot();
        return dl::write_header(file, h);
    }
    void begin() {
        if (!file) return;
        g_rec.frame.clear();
        g_rec.on = true;
    }
    void end() {
        if (!file || !g_rec.on) return;
        g_rec.on = false;
        if (recorded == 0 && !write_header()) g_rec.faithful = false;
        if (dl::is_check_frame(recorded))
            std::printf("hash_%ld %016llx\n", recorded, (unsigned long long)target_hash());
        for (const dl::Op& op : g_rec.frame) {
            if (op.kind != dl::COPY || op.image != tset) continue;
            handed++;
            on_screen += op.dst[0] < CFG_DWIDTH && op.dst[0] + op.dst[2] > 0 && op.dst[1] < CFG_DHEIGHT &&
                         op.dst[1] + op.dst[3] > 0;
        }
        if (!dl::write_frame(file, g_rec.frame)) g_rec.faithful = false;
        recorded++;
    }
    bool close() { return std::fclose(file) == 0 && g_rec.faithful; }
};

// The clocks of a timed game frame, through the run's hooks: from before the
// update to its end, to the end of the drawing, to the driver having
// finished (the frame's end). `timing` off: the frame runs, nothing is kept.
class FrameClock : public ProbeHooks {
public:
    Flight flight;
    Renderer rend;
    ListWriter* list = nullptr;
    bool timing = false;
    bool split = false; // also note where the drawing's time goes (software only)
    std::vector<double> total, update, draw, present; // µs per frame
    std::vector<double> begin_clear, tiles, sprites;  // the split frames' drawing, µs
    uint64_t allocs = 0, frames = 0;
    double entities = 0, flying = 0;

    void beforeUpdate(Game&) override {
        in_frame_ = true;
        flight.step();
        if (list) list->begin();
        g_stamps.split = split;
        g_stamps.tiles = g_stamps.sprites = 0;
        a0_ = bench::allocations();
        t0_ = now_ns();
    }
    bool updated(Game&) override {
        t1_ = now_ns();
        return false;
    }
    void drawn() override {
        if (!in_frame_) return; // an empty frame's PLIM_DrawEnd
        t2_ = now_ns();
        g_stamps.split = false; // PLIM_DrawEnd's own copy is not a sprite
        if (list) list->end();
    }
    void frameEnd(Game& game) override {
        rend.wait();
        const uint64_t t3 = now_ns();
        in_frame_ = false;
        if (split && g_stamps.tiles && g_stamps.sprites) {
            begin_clear.push_back(us(t1_, g_stamps.tiles));
            tiles.push_back(us(g_stamps.tiles, g_stamps.sprites));
            sprites.push_back(us(g_stamps.sprites, t2_));
        }
        if (!timing) return;
        allocs += bench::allocations() - a0_;
        frames++;
        entities += entity_count(game);
        flying += flight.player->state == Player::Flying;
        total.push_back(us(t0_, t3));
        update.push_back(us(t0_, t1_));
        draw.push_back(us(t1_, t2_));
        present.push_back(us(t2_, t3));
    }

private:
    bool in_frame_ = false; // between a game frame's update and its end
    uint64_t a0_ = 0, t0_ = 0, t1_ = 0, t2_ = 0;
};

// The framework's empty frame (events, begin, end): the floor under a game
// frame, with no game in it.
struct EmptyFrames {
    std::vector<double> total, begin, present;
    uint64_t allocs = 0;

    void frame(const Renderer& rend, bool timing) {
        uint64_t a0 = bench::allocations();
        uint64_t t0 = now_ns();
        PLIM_CycleEvents();
        PLIM_DrawBegin();
        uint64_t t1 = now_ns();
        PLIM_DrawEnd();
        rend.wait();
        uint64_t t2 = now_ns();
        if (!timing) return;
        allocs += bench::allocations() - a0;
        total.push_back(us(t0, t2));
        begin.push_back(us(t0, t1));
        present.push_back(us(t1, t2));
    }
};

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

    FrameClock clock;
    ListWriter list;
    Run run(&clock);
    g_stamps.probe = &clock;
    if (run.start() != 0) return fail("Game::init failed");
    Game& game = run.game;
    plim_testing_unpace();
    if (!clock.flight.attach(game)) return fail("no player on the map");
    clock.rend.query(plim_testing_renderer());
    if (record_path) {
        if (!list.open(record_path)) return fail("cannot write the display list");
        clock.list = &list;
    }
    EmptyFrames empty;
    bool stopped = false;

    const int WARM = 60;
    for (int i = 0; i < WARM; i++) stopped |= !run.step();
    for (int i = 0; i < WARM; i++) empty.frame(clock.rend, false);
    const long BLOCKS = 10;
    clock.total.reserve((size_t)frames);
    empty.total.reserve((size_t)frames);
    // The split frames are few, and taken in the same blocks so that they
    // see the machine as the others do; GL only queues while drawing and
    // renders in PLIM_DrawEnd, so they are taken on the software renderer.
    for (long blk = 0; blk < BLOCKS; blk++) {
        for (long i = 0; i < frames / BLOCKS; i++) empty.frame(clock.rend, true);
        clock.timing = true;
        for (long i = 0; i < frames / BLOCKS; i++) stopped |= !run.step();
        clock.timing = false;
        if (!clock.rend.finish) {
            if (list.tset >= 0) g_stamps.tileset = plim_testing_image(list.tset).texture;
            if (!g_stamps.tileset) g_stamps.tileset = plim_testing_image(tileset_slot()).texture;
            clock.split = true;
            for (long i = 0; i < frames / BLOCKS / 4; i++) stopped |= !run.step();
            clock.split = false;
        }
    }
    g_stamps.probe = nullptr;
    if (stopped) return fail("the game asked to stop while measured");

    clock.rend.emit();
    // The end state, which a recording run and a timed run must share.
    emit("end_x", clock.flight.player->pos.x);
    emit("end_y", clock.flight.player->pos.y);
    emit("end_tick", (double)PLIM_GetTick());
    emit("cells", (double)game.map->width * game.map->height);
    emit("drawn_cells", drawn_cells(*game.map));
    if (record_path) {
        if (!list.close()) return fail("the display list is incomplete");
        emit("recorded", (double)list.recorded);
        emit("tiles_handed", list.handed / (double)list.recorded);
        emit("tiles_on_screen", list.on_screen / (double)list.recorded);
        return 0;
    }
    const double n = (double)clock.frames;
    emit("frames", n);
    emit("entities", clock.entities / n);
    emit("in_flight", clock.flying / n);
    if (bench::counting_allocations()) {
        emit("allocs_per_frame", (double)clock.allocs / n);
        emit("bare_allocs_per_frame", (double)empty.allocs / (double)empty.total.size());
    }
    emit("game_med", bench::percentile(clock.total, 0.5));
    emit("game_p99", bench::percentile(clock.total, 0.99));
    emit("game_update_med", bench::percentile(clock.update, 0.5));
    emit("game_draw_med", bench::percentile(clock.draw, 0.5));
    emit("game_present_med", bench::percentile(clock.present, 0.5));
    if (!clock.tiles.empty()) {
        emit("split_clear_med", bench::percentile(clock.begin_clear, 0.5));
        emit("split_map_med", bench::percentile(clock.tiles, 0.5));
        emit("split_sprites_med", bench::percentile(clock.sprites, 0.5));
    }
    emit("bare_med", bench::percentile(empty.total, 0.5));
    emit("bare_p99", bench::percentile(empty.total, 0.99));
    emit("bare_begin_med", bench::percentile(empty.begin, 0.5));
    emit("bare_present_med", bench::percentile(empty.present, 0.5));
    return 0;
}

void emit_intervals(const std::vector<double>& ms) {
    emit("interval_med", bench::percentile(ms, 0.5));
    emit("interval_p99", bench::percentile(ms, 0.99));
    emit("interval_max", bench::percentile(ms, 1.0));
    emit("frames", (double)ms.size());
}

// Paced frames: CPU and intervals from the end of the warm-up on, for as
// long as asked.
struct PacedClock {
    static const int WARM = 30;
    uint64_t run_ns = 0;
    std::vector<double> ms;
    double cpu0 = 0;
    uint64_t wall0 = 0, last = 0;
    long i = 0;

    // After each presented frame; false once the time is up.
    bool frame_done() {
        uint64_t t = now_ns();
        if (i == WARM) {
            cpu0 = bench::cpu_seconds();
            wall0 = t;
        } else if (i > WARM) {
            ms.push_back((double)(t - last) / 1e6);
        }
        last = t;
        return i++ <= WARM || t - wall0 < run_ns;
    }
    double cpu_percent() const { return 100.0 * (bench::cpu_seconds() - cpu0) / ((double)(last - wall0) / 1e9); }
};

class PacedGame : public ProbeHooks {
public:
    Flight flight;
    Renderer rend;
    PacedClock clock;
    bool going = true;

    void beforeUpdate(Game&) override { flight.step(); }
    void frameEnd(Game&) override {
        rend.wait();
        going = clock.frame_done();
    }
};

// probe-paced game|frame SECONDS: per cent of one core and the intervals
// between presents, paced at 16 ms. "frame" is the framework's empty frame
// (events, begin, end) after Game::init. The offscreen driver's present
// does not make GL render anything, so on GL every kind waits for the
// driver after its present, as a window on a display would make it work.
int probe_paced(int argc, char** argv) {
    if (argc < 4) return fail("usage");
    const bool empty = std::strcmp(argv[2], "frame") == 0;
    PacedGame hooks;
    hooks.clock.run_ns = (uint64_t)(std::atof(argv[3]) * 1e9);
    hooks.clock.ms.reserve(2048);
    Run run(&hooks);
    if (run.start() != 0) return fail("Game::init failed");
    if (!hooks.flight.attach(run.game)) return fail("no player on the map");
    hooks.rend.query(plim_testing_renderer());
    if (empty) {
        do {
            PLIM_CycleEvents();
            PLIM_DrawBegin();
            PLIM_DrawEnd();
            hooks.rend.wait();
        } while (hooks.clock.frame_done());
    } else {
        while (hooks.going)
            if (!run.step()) return fail("the game asked to stop while measured");
    }
    hooks.rend.emit();
    emit("cpu_percent", hooks.clock.cpu_percent());
    emit_intervals(hooks.clock.ms);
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
// and nobody presses anything (one step of the run, whose update opens it),
// and the same wait with it closed.
int probe_menu(int argc, char** argv) {
    if (argc < 3) return fail("usage");
    const Uint32 ms = (Uint32)(std::atof(argv[2]) * 1000.0);
    SDL_LogGetOutputFunction(&g_log_out, &g_log_data);
    SDL_LogSetOutputFunction(watch_log, nullptr);

    Run run;
    if (run.start() != 0) return fail("Game::init failed");
    Renderer rend;
    rend.query(plim_testing_renderer());
    if (!run.step()) return fail("the game asked to stop");

    double c0 = bench::cpu_seconds();
    uint64_t t0 = now_ns();
    SDL_Delay(ms);
    double idle = 100.0 * (bench::cpu_seconds() - c0) / ((double)(now_ns() - t0) / 1e9);

    testing_support::DelayedKey escape(ms, SDL_SCANCODE_ESCAPE);
    if (!escape.armed()) return fail(SDL_GetError());
    testing_support::push_key(SDL_KEYDOWN, SDL_SCANCODE_F1);
    c0 = bench::cpu_seconds();
    t0 = now_ns();
    if (!run.step()) return fail("the game asked to stop");
    double wall = (double)(now_ns() - t0) / 1e9;
    double menu = 100.0 * (bench::cpu_seconds() - c0) / wall;
    if (g_menu_enters != 1 || g_menu_leaves != 1) return fail("the binding window did not open and close");

    rend.emit();
    emit("menu_percent", menu);
    emit("menu_seconds", wall);
    emit("idle_percent", idle);
    return 0;
}

// What the first PLIM_DrawEnd is about to sleep: it waits for the deadline
// one period after PLIM_Init.
class FirstFrame : public ProbeHooks {
public:
    uint64_t wait_ms = 0, t_frame = 0;
    void drawn() override {
        uint64_t ticks = SDL_GetTicks64();
        uint64_t deadline = plim_testing_deadline();
        wait_ms = deadline > ticks ? deadline - ticks : 0;
    }
    void frameEnd(Game&) override { t_frame = now_ns(); }
};

// probe-start: the path to the first presented frame, with time stamps the
// parent sets against the moment it started this process: the run's start
// and first step, as SDL_main makes them.
int probe_start() {
    const uint64_t t_main = now_ns();
    FirstFrame first;
    Run run(&first);
    g_stamps.probe = &first;
    if (run.start() != 0) return fail("Game::init failed");
    const uint64_t t_ready = now_ns();
    run.step();
    g_stamps.probe = nullptr;
    std::printf("t_main %llu\nt_ready %llu\nt_frame %llu\nwait_ms %llu\n", (unsigned long long)t_main,
                (unsigned long long)t_ready, (unsigned long long)first.t_frame, (unsigned long long)first.wait_ms);
    std::fflush(stdout);
    return 0;
}

// probe-lookup: what asking for an image already loaded costs, as every
// sprite and the map do each frame.
int probe_lookup() {
    Run run;
    if (run.start() != 0) return fail("Game::init failed");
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
// with nothing to land on, stepped as fast as it goes (updates only, no
// drawing, no pacing) for the given minutes of play at 62.5 updates a
// second. At each mark it reports the median cost of the next updates.
int probe_fall(int argc, char** argv) {
    Run run;
    run.drawing = false;
    if (run.start() != 0) return fail("Game::init failed");
    Player* player = nullptr;
    for (Entity* e : run.game.entities)
        if ((player = dynamic_cast<Player*>(e))) break;
    if (!player) return fail("no player on the map");

    const double UPDATES_PER_MINUTE = 60.0 * 1000.0 / PERIOD_MS;
    const int SAMPLE = 120;
    long done = 0;
    for (int a = 2; a < argc; a++) {
        const double minutes = std::atof(argv[a]);
        const long mark = (long)(minutes * UPDATES_PER_MINUTE);
        for (; done < mark; done++)
            if (!run.step()) return fail("the game asked to stop while falling");
        std::vector<double> times;
        for (int i = 0; i < SAMPLE; i++, done++) {
            uint64_t t0 = now_ns();
            if (!run.step()) return fail("the game asked to stop while falling");
            times.push_back(us(t0, now_ns()));
        }
        char key[64];
        std::snprintf(key, sizeof key, "fall_us_%g", minutes);
        emit(key, bench::percentile(times, 0.5));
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
    return rc;
}

} // namespace bench
