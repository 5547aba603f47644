// bench_reference: the bench's yardstick, a program on bare SDL and
// SDL_mixer that knows nothing of the game. Given the game's frames as a
// display list (display_list.hpp), it draws the same pictures with the same
// calls, less the ones that change nothing: the same textures with the same
// blend mode, every tile copy the game makes (on the screen or not) and the
// same rotated sprites, but one clear per frame, no draw colour or
// colour modulation set twice, plain copies where nothing turns or flips,
// and the virtual screen copied over the whole window without clearing it.
// It plays the game's sounds at the same frames. Its own floor is the bare
// loop: clear and present, nothing drawn.
//
// With "cull" it also leaves out every unturned copy whose destination lies
// wholly off the 256 x 256 target, which changes no pixel: the floor a
// program that drew only the tiles touching the screen would reach. The
// game itself hands SDL every tile, on the screen or not.
//
//   bench_reference frames LIST BLOCKS [cull]
//                                        time every frame of LIST, in BLOCKS
//                                        blocks alternating with bare frames
//   bench_reference check LIST [cull]    hash the check frames' targets
//   bench_reference paced same|bare LIST SECONDS
//                                        paced at 16 ms like the game
//   bench_reference start same|bare LIST to the first presented frame
//
// Figures go to stdout as "key value" lines, as the probes' do (bench.hpp).
// Needs the 256 x 256 window the game opens: SDL_VIDEODRIVER and
// SDL_RENDER_DRIVER pick the renderer, as for the game.
#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include <sys/resource.h>

#include "clock.hpp"
#include "display_list.hpp"

// The allocation counter preloaded by the bench (alloc_count.cpp); null
// when this runs without it.
extern "C" unsigned long long bench_allocations(void) __attribute__((weak));

namespace {

using bench::cpu_seconds;
using bench::now_ns;
using bench::percentile;

const int SIZE = 256;          // the game's virtual screen and window
const uint64_t PERIOD_MS = 16; // the game's 1000 / 60, remainder dropped

unsigned long long allocations() { return bench_allocations ? bench_allocations() : 0; }

void emit(const char* key, double v) { std::printf("%s %.6f\n", key, v); }

int fail(const char* why) {
    std::printf("error %s\n", why);
    std::fflush(stdout);
    return 1;
}

// One step of a compiled frame: what is left of the game's calls once the
// ones that change no pixel are gone.
enum StepKind : uint8_t { S_DRAW_COLOR, S_CLEAR, S_MOD, S_COPY, S_COPY_EX, S_LINE, S_SOUND };

struct Step {
    StepKind kind;
    uint8_t index; // image or sound
    uint8_t r, g, b;
    SDL_RendererFlip flip;
    SDL_Rect src, dst;
    double angle;
};

typedef std::vector<Step> Program;

// Keeps track of what SDL already holds (the renderer's draw colour, each
// texture's modulation) across frames, so that nothing is set to what it
// already is. The first frame assumes nothing.
struct Compiler {
    int color = -1;          // 0xRRGGBB, or -1 unknown
    std::vector<int> mods;   // per image
    bool cull = false;       // leave out unturned copies wholly off the target
    long copies = 0, culled = 0;

    Compiler(size_t images, bool cull_off_target) : mods(images, -1), cull(cull_off_target) {}

    // Only an unturned copy stays inside its destination rectangle.
    static bool off_target(const dl::Op& op) {
        return op.angle == 0.0 &&
               (op.dst[0] >= SIZE || op.dst[1] >= SIZE || op.dst[0] + op.dst[2] <= 0 || op.dst[1] + op.dst[3] <= 0);
    }

    static int rgb(uint8_t r, uint8_t g, uint8_t b) { return r << 16 | g << 8 | b; }

    void draw_color(Program& p, uint8_t r, uint8_t g, uint8_t b) {
        if (color == rgb(r, g, b)) return;
        color = rgb(r, g, b);
        Step s{};
        s.kind = S_DRAW_COLOR;
        s.r = r, s.g = g, s.b = b;
        p.push_back(s);
    }

    // The game's clears and draw colours come before anything is drawn, or
    // feed its aim line; a clear after a copy would need the game's order,
    // which this does not keep.
    bool frame(const dl::Frame& in, Program& out) {
        out.clear();
        draw_color(out, 0, 0, 0);
        Step clear{};
        clear.kind = S_CLEAR;
        out.push_back(clear);
        uint8_t lr = 0, lg = 0, lb = 0; // the game's draw colour, for its lines
        bool drawn = false;
        for (const dl::Op& op : in) {
            Step s{};
            switch (op.kind) {
            case dl::CLEAR:
                if (drawn) return false;
                break;
            case dl::DRAW_COLOR:
                lr = op.r, lg = op.g, lb = op.b;
                break;
            case dl::COLOR_MOD:
                if (op.image >= mods.size()) return false;
                if (mods[op.image] == rgb(op.r, op.g, op.b)) break;
                mods[op.image] = rgb(op.r, op.g, op.b);
                s.kind = S_MOD;
                s.index = op.image;
                s.r = op.r, s.g = op.g, s.b = op.b;
                out.push_back(s);
                break;
            case dl::COPY:
                if (op.image >= mods.size()) return false;
                copies++;
                if (cull && off_target(op)) {
                    culled++;
                    break;
                }
                s.kind = op.angle == 0.0 && op.flip == 0 ? S_COPY : S_COPY_EX;
                s.index = op.image;
                s.src = SDL_Rect{op.src[0], op.src[1], op.src[2], op.src[3]};
                s.dst = SDL_Rect{op.dst[0], op.dst[1], op.dst[2], op.dst[3]};
                s.angle = op.angle;
                s.flip = (SDL_RendererFlip)op.flip;
                out.push_back(s);
                drawn = true;
                break;
            case dl::LINE:
                draw_color(out, lr, lg, lb);
                s.kind = S_LINE;
                s.dst = SDL_Rect{op.dst[0], op.dst[1], op.dst[2], op.dst[3]};
                out.push_back(s);
                drawn = true;
                break;
            case dl::SOUND:
                s.kind = S_SOUND;
                s.index = op.image;
                out.push_back(s);
                break;
            default:
                return false;
            }
        }
        return true;
    }
};

struct Sdl {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* target = nullptr;
    bool audio = false;
    std::vector<SDL_Texture*> images;
    std::vector<Mix_Chunk*> sounds;
    void (*finish)(void) = nullptr; // glFinish on GL, see below
    char name[64] = "?";

    // The window, renderer, render target and audio device the game opens.
    bool open() {
        if (SDL_Init(SDL_INIT_VIDEO) < 0) return false;
        audio = Mix_OpenAudio(44100, AUDIO_S16LSB, 8, 1024) == 0;
        if (!audio) return false;
        window = SDL_CreateWindow("reference", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, SIZE, SIZE,
                                  SDL_WINDOW_RESIZABLE);
        if (!window) return false;
        renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED);
        if (!renderer) return false;
        target = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_TARGET, SIZE, SIZE);
        if (!target) return false;
        SDL_RendererInfo info{};
        if (SDL_GetRendererInfo(renderer, &info) == 0) SDL_strlcpy(name, info.name, sizeof name);
        // The offscreen driver's present does not make Mesa render; waiting
        // for it stands in for the display that would (the probes do the same).
        if (std::strncmp(name, "opengl", 6) == 0) finish = (void (*)(void))SDL_GL_GetProcAddress("glFinish");
        return true;
    }

    // The game's images and sounds, from beside this executable as the game
    // finds its own.
    bool load(const dl::Header& h) {
        char* base = SDL_GetBasePath();
        if (!base) return false;
        std::string dir = base;
        SDL_free(base);
        for (const std::string& p : h.images) {
            SDL_Surface* s = SDL_LoadBMP((dir + p).c_str());
            if (!s) return false;
            SDL_Texture* t = SDL_CreateTextureFromSurface(renderer, s);
            SDL_FreeSurface(s);
            if (!t) return false;
            images.push_back(t);
            if (SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND) < 0) return false;
        }
        for (const std::string& p : h.sounds) {
            Mix_Chunk* c = Mix_LoadWAV((dir + p).c_str());
            if (!c) return false;
            sounds.push_back(c);
        }
        return true;
    }

    ~Sdl() {
        for (Mix_Chunk* c : sounds) Mix_FreeChunk(c);
        for (SDL_Texture* t : images) SDL_DestroyTexture(t);
        if (target) SDL_DestroyTexture(target);
        if (renderer) SDL_DestroyRenderer(renderer);
        if (window) SDL_DestroyWindow(window);
        if (audio) Mix_CloseAudio();
        SDL_Quit();
    }

    void pump() {
        SDL_Event ev;
        while (SDL_PollEvent(&ev)) {
        }
    }

    // Into the target: one frame's drawing.
    void draw(const Program& p) {
        SDL_SetRenderTarget(renderer, target);
        for (const Step& s : p) {
            switch (s.kind) {
            case S_DRAW_COLOR: SDL_SetRenderDrawColor(renderer, s.r, s.g, s.b, 255); break;
            case S_CLEAR: SDL_RenderClear(renderer); break;
            case S_MOD: SDL_SetTextureColorMod(images[s.index], s.r, s.g, s.b); break;
            case S_COPY: SDL_RenderCopy(renderer, images[s.index], &s.src, &s.dst); break;
            case S_COPY_EX:
                SDL_RenderCopyEx(renderer, images[s.index], &s.src, &s.dst, s.angle, nullptr, s.flip);
                break;
            case S_LINE: SDL_RenderDrawLine(renderer, s.dst.x, s.dst.y, s.dst.w, s.dst.h); break;
            case S_SOUND:
                if (s.index < sounds.size()) Mix_PlayChannel(-1, sounds[s.index], 0);
                break;
            }
        }
    }

    // The target covers the whole window at scale 1, so the window needs no
    // clearing of its own. Start-up does not wait for the driver, as the
    // game's start-up probe does not.
    void present(bool wait = true) {
        SDL_SetRenderTarget(renderer, nullptr);
        SDL_RenderCopy(renderer, target, nullptr, nullptr);
        SDL_RenderPresent(renderer);
        if (finish && wait) finish();
    }

    // The bare loop: the least a frame can be.
    void bare_frame(bool wait = true) {
        SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
        SDL_RenderClear(renderer);
        SDL_RenderPresent(renderer);
        if (finish && wait) finish();
    }

    uint64_t target_hash() {
        std::vector<uint32_t> px((size_t)SIZE * SIZE);
        if (SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_RGB888, px.data(), SIZE * 4) != 0) return 0;
        for (uint32_t& p : px) p &= 0xFFFFFF;
        return dl::pixel_hash(px.data(), px.size());
    }
};

struct List {
    dl::Header header;
    std::vector<Program> frames;
    long copies = 0, culled = 0; // copies in the list, and those left out
};

// Reads at most max_frames frames (0: all) and compiles them.
bool load_list(const char* path, List* list, size_t max_frames, bool cull = false) {
    FILE* f = std::fopen(path, "rb");
    if (!f) return false;
    bool ok = dl::read_header(f, &list->header);
    Compiler c(list->header.images.size(), cull);
    dl::Frame frame;
    while (ok && (max_frames == 0 || list->frames.size() < max_frames) && dl::read_frame(f, &frame)) {
        list->frames.emplace_back();
        ok = c.frame(frame, list->frames.back());
    }
    std::fclose(f);
    list->copies = c.copies;
    list->culled = c.culled;
    return ok && !list->frames.empty();
}

void emit_copies(const List& list) {
    const double n = (double)list.frames.size();
    emit("copies_per_frame", (double)(list.copies - list.culled) / n);
    emit("culled_per_frame", (double)list.culled / n);
}

int run_frames(const char* path, long blocks, bool cull) {
    const uint64_t t_load = now_ns();
    List list;
    if (!load_list(path, &list, 0, cull)) return fail("cannot read the display list");
    Sdl sdl;
    if (!sdl.open() || !sdl.load(list.header)) return fail(SDL_GetError());
    (void)t_load;

    const long n = (long)list.frames.size();
    const long WARM = std::min(60L, n / 4);
    std::vector<double> same, bare;
    unsigned long long same_allocs = 0, bare_allocs = 0;
    long same_count = 0;
    for (long i = 0; i < WARM; i++) {
        sdl.pump();
        sdl.draw(list.frames[i]);
        sdl.present();
        sdl.bare_frame();
    }
    const long per_block = (n - WARM) / blocks;
    long next = WARM;
    for (long blk = 0; blk < blocks; blk++) {
        for (long i = 0; i < per_block; i++) {
            unsigned long long a0 = allocations();
            uint64_t t0 = now_ns();
            sdl.pump();
            sdl.bare_frame();
            uint64_t t1 = now_ns();
            bare_allocs += allocations() - a0;
            bare.push_back((double)(t1 - t0) / 1e3);
        }
        for (long i = 0; i < per_block; i++, next++) {
            unsigned long long a0 = allocations();
            uint64_t t0 = now_ns();
            sdl.pump();
            sdl.draw(list.frames[next]);
            sdl.present();
            uint64_t t1 = now_ns();
            same_allocs += allocations() - a0;
            same_count++;
            same.push_back((double)(t1 - t0) / 1e3);
        }
    }
    std::printf("renderer %s\n", sdl.name);
    emit("ref_frames", (double)same_count);
    emit("ref_med", percentile(same, 0.5));
    emit("ref_p99", percentile(same, 0.99));
    emit("ref_allocs_per_frame", (double)same_allocs / (double)same_count);
    emit("loop_med", percentile(bare, 0.5));
    emit("loop_p99", percentile(bare, 0.99));
    emit("loop_allocs_per_frame", (double)bare_allocs / (double)bare.size());
    emit("alloc_counter", bench_allocations ? 1 : 0);
    emit_copies(list);
    return 0;
}

int run_check(const char* path, bool cull) {
    List list;
    if (!load_list(path, &list, 0, cull)) return fail("cannot read the display list");
    Sdl sdl;
    if (!sdl.open() || !sdl.load(list.header)) return fail(SDL_GetError());
    int checked = 0;
    for (size_t i = 0; i < list.frames.size(); i++) {
        sdl.draw(list.frames[i]);
        if (dl::is_check_frame((long)i)) {
            std::printf("hash_%zu %016llx\n", i, (unsigned long long)sdl.target_hash());
            checked++;
        }
        sdl.present();
    }
    emit("checked", checked);
    emit_copies(list);
    return 0;
}

// Paced as the game paces: a deadline every 16 ms; a late frame counts the
// next deadline from now. The frames cycle when the list runs out.
int run_paced(bool same, const char* path, double seconds) {
    // Ten seconds of frames at most, so that the list held in memory stays
    // small beside what the game itself holds.
    List list;
    if (same && !load_list(path, &list, 625)) return fail("cannot read the display list");
    Sdl sdl;
    if (!sdl.open() || (same && !sdl.load(list.header))) return fail(SDL_GetError());
    const uint64_t run_ns = (uint64_t)(seconds * 1e9);
    const long WARM = 30;
    std::vector<double> ms;
    double cpu0 = 0;
    uint64_t wall0 = 0, last = 0;
    uint64_t deadline = SDL_GetTicks64();
    for (long i = 0;; i++) {
        deadline += PERIOD_MS;
        sdl.pump();
        if (same) sdl.draw(list.frames[(size_t)i % list.frames.size()]);
        uint64_t now = SDL_GetTicks64();
        if (now < deadline)
            SDL_Delay((uint32_t)(deadline - now));
        else
            deadline = now;
        if (same)
            sdl.present();
        else
            sdl.bare_frame();
        uint64_t t = now_ns();
        if (i == WARM) {
            cpu0 = cpu_seconds();
            wall0 = t;
        } else if (i > WARM) {
            ms.push_back((double)(t - last) / 1e6);
        }
        last = t;
        if (i > WARM && t - wall0 >= run_ns) break;
    }
    double cpu = cpu_seconds() - cpu0;
    double wall = (double)(last - wall0) / 1e9;
    std::printf("renderer %s\n", sdl.name);
    emit("cpu_percent", 100.0 * cpu / wall);
    emit("interval_med", percentile(ms, 0.5));
    emit("interval_p99", percentile(ms, 0.99));
    emit("interval_max", percentile(ms, 1.0));
    emit("frames", (double)ms.size());
    return 0;
}

// Start-up: the same picture's first frame waits for a deadline one period
// after the renderer is ready, as the game's does; the bare loop presents at
// once. The wait is reported so the parent can take it out.
int run_start(bool same, const char* path) {
    const uint64_t t_main = now_ns();
    uint64_t t_ready = 0, t_frame = 0, wait_ms = 0;
    {
        Sdl sdl;
        if (!sdl.open()) return fail(SDL_GetError());
        const uint64_t deadline = SDL_GetTicks64() + PERIOD_MS;
        List list;
        if (same && (!load_list(path, &list, 1) || !sdl.load(list.header)))
            return fail("cannot load the first frame");
        t_ready = now_ns();
        sdl.pump();
        if (same) {
            sdl.draw(list.frames[0]);
            uint64_t now = SDL_GetTicks64();
            if (now < deadline) {
                wait_ms = deadline - now;
                SDL_Delay((uint32_t)wait_ms);
            }
            sdl.present(false);
        } else {
            sdl.bare_frame(false);
        }
        t_frame = now_ns();
    }
    std::printf("t_main %llu\nt_ready %llu\nt_frame %llu\nwait_ms %llu\n", (unsigned long long)t_main,
                (unsigned long long)t_ready, (unsigned long long)t_frame, (unsigned long long)wait_ms);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    int rc = 2;
    const char* mode = argc > 1 ? argv[1] : "";
    const bool cull = std::strcmp(argv[argc - 1], "cull") == 0;
    if (std::strcmp(mode, "frames") == 0 && argc == 4 + cull)
        rc = run_frames(argv[2], std::max(1L, std::atol(argv[3])), cull);
    else if (std::strcmp(mode, "check") == 0 && argc == 3 + cull) rc = run_check(argv[2], cull);
    else if (std::strcmp(mode, "paced") == 0 && argc == 5)
        rc = run_paced(std::strcmp(argv[2], "same") == 0, argv[3], std::atof(argv[4]));
    else if (std::strcmp(mode, "start") == 0 && argc == 4) rc = run_start(std::strcmp(argv[2], "same") == 0, argv[3]);
    else std::fprintf(stderr, "usage: see the top of tools/bench/reference.cpp\n");
    std::fflush(stdout);
    return rc;
}
