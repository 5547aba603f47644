// Failure injection for the whole game. One run plays the real game
// headless and unpaced on the shipped level: start-up, 600 scripted frames
// (a launch, a landing, the key-binding window, fullscreen and back, a
// second launch sideways, a click), then a quit and the real teardown. A
// sweep runs it again and again, each time making one thing fail:
//
//   alloc  the n-th allocation of the run, for every n: the game's and the
//          framework's own (malloc, calloc and realloc called from their
//          code, which is where NewDelete, filebuf, the map and the level
//          reader with its decompressors allocate),
//          the level parser's (cJSON's hooks) and SDL's and SDL_mixer's
//          (SDL_SetMemoryFunctions). Only the main thread's allocations
//          count, so the numbering is the same in every run; the mixer's
//          own thread allocates as usual.
//   sdl    each place in the framework that calls an SDL or SDL_mixer
//          function which can report an error: its first call fails (with
//          --all, also its middle and last call of the run).
//
// Every run must end with exit code 0 or 1, and 1 only with a logged reason;
// never a crash, a hang, a sanitizer report or a leak. For the SDL calls the
// outcome is fixed by the place: the start-up steps end the game with exit
// code 1, every other failure is logged once (or, where the framework
// ignores the result, not at all) and the game plays on to the end.
//
//   faults run [--fail-alloc N | --fail-sdl OFFSET:K] [--count] [--music]
//   faults sweep alloc|sdl [--sample K | --points N,N,...] [--all] [--jobs J] [--timeout S]
//
// The SDL sweep also plays a sound as music (--music): the game plays none,
// so without it the framework's music calls would never be made.
//
// sweep prints its figures and exits 1 when any run broke a rule.
#include <SDL.h>
#include <SDL_mixer.h>
#include <cjson/cJSON.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Entity.hpp"
#include "Game.hpp"
#include "Run.hpp"
#include "Player.hpp"
#include "event_push.hpp"
#include "filebuf.hpp"
#include "headless.hpp"
#include "plim.h"
#include "plim_testing.h"

extern "C" {
void* __real_malloc(size_t size);
void* __real_calloc(size_t count, size_t size);
void* __real_realloc(void* block, size_t size);
}

namespace {

// ---------------------------------------------------------------- injection

pthread_t main_thread;
bool armed = false; // counting between the start of the game and its end

uint64_t allocations = 0;
uint64_t alloc_to_fail = 0; // 1-based; 0 fails none
bool alloc_failed = false;
int failed_source = -1;
uint64_t start_up_end = 0, play_end = 0; // allocations counted by then
uint64_t by_source[3] = {}; // the game's own, the level parser's, SDL's
const char* const SOURCE_NAMES[3] = {"game and framework", "level parser", "SDL and SDL_mixer"};

bool alloc_fails(int source) {
    if (!armed || !pthread_equal(pthread_self(), main_thread)) return false;
    allocations++;
    by_source[source]++;
    if (allocations != alloc_to_fail) return false;
    alloc_failed = true;
    failed_source = source;
    errno = ENOMEM; // as the C library's own allocators say it
    // Said at once, unbuffered: a crash that follows leaves no summary.
    char line[96];
    int n = std::snprintf(line, sizeof line, "faults: failing allocation %" PRIu64 " (%s)\n", allocations,
                          SOURCE_NAMES[source]);
    if (n > 0 && write(2, line, static_cast<size_t>(n)) < 0) {
    }
    return true;
}

// A place in the framework that calls an SDL function, by the offset of its
// return address in this executable.
struct Site {
    const char* function;
    uintptr_t offset;
    uint64_t calls;
};
const int MAX_SITES = 256;
Site sites[MAX_SITES];
int site_count = 0;
uintptr_t site_to_fail = 0;
uint64_t call_to_fail = 0; // 1-based occurrence at that site
bool sdl_failed = false;
char injected_text[128] = "";

bool sdl_fails(const char* function, void* return_address) {
    if (!armed || !pthread_equal(pthread_self(), main_thread)) return false;
    Dl_info info;
    uintptr_t base = dladdr(return_address, &info) ? reinterpret_cast<uintptr_t>(info.dli_fbase) : 0;
    uintptr_t offset = reinterpret_cast<uintptr_t>(return_address) - base;
    Site* site = nullptr;
    for (int i = 0; i < site_count && !site; i++)
        if (sites[i].offset == offset && sites[i].function == function) site = &sites[i];
    if (!site && site_count < MAX_SITES) {
        site = &sites[site_count++];
        *site = Site{function, offset, 0};
    }
    if (!site) return false;
    site->calls++;
    if (offset != site_to_fail || site->calls != call_to_fail) return false;
    sdl_failed = true;
    std::snprintf(injected_text, sizeof injected_text, "injected failure of %s", function);
    SDL_SetError("%s", injected_text);
    return true;
}

void* SDLCALL counted_malloc(size_t size) { return alloc_fails(2) ? nullptr : __real_malloc(size); }
void* SDLCALL counted_calloc(size_t n, size_t size) { return alloc_fails(2) ? nullptr : __real_calloc(n, size); }
void* SDLCALL counted_realloc(void* p, size_t size) {
    return size && alloc_fails(2) ? nullptr : __real_realloc(p, size);
}
void SDLCALL plain_free(void* p) { std::free(p); }
void* parser_malloc(size_t size) { return alloc_fails(1) ? nullptr : __real_malloc(size); }

} // namespace

// The game's and the framework's own C allocations: the link redirects
// their calls here (--wrap), and only theirs, since the C++ runtime and the
// shared libraries were linked on their own.
extern "C" {
void* __wrap_malloc(size_t size) { return alloc_fails(0) ? nullptr : __real_malloc(size); }
void* __wrap_calloc(size_t n, size_t size) { return alloc_fails(0) ? nullptr : __real_calloc(n, size); }
void* __wrap_realloc(void* p, size_t size) { return size && alloc_fails(0) ? nullptr : __real_realloc(p, size); }
}

// The framework's SDL and SDL_mixer calls that can report an error, each
// failing as SDL would: its error value and a message in SDL_GetError.
#define HERE __builtin_return_address(0)
extern "C" {
int __real_SDL_Init(Uint32);
int __wrap_SDL_Init(Uint32 flags) { return sdl_fails("SDL_Init", HERE) ? -1 : __real_SDL_Init(flags); }
int __real_Mix_Init(int);
int __wrap_Mix_Init(int flags) { return sdl_fails("Mix_Init", HERE) ? 0 : __real_Mix_Init(flags); }
int __real_Mix_OpenAudio(int, Uint16, int, int);
int __wrap_Mix_OpenAudio(int f, Uint16 fmt, int ch, int size) {
    return sdl_fails("Mix_OpenAudio", HERE) ? -1 : __real_Mix_OpenAudio(f, fmt, ch, size);
}
char* __real_SDL_GetBasePath(void);
char* __wrap_SDL_GetBasePath(void) { return sdl_fails("SDL_GetBasePath", HERE) ? nullptr : __real_SDL_GetBasePath(); }
SDL_Window* __real_SDL_CreateWindow(const char*, int, int, int, int, Uint32);
SDL_Window* __wrap_SDL_CreateWindow(const char* t, int x, int y, int w, int h, Uint32 f) {
    return sdl_fails("SDL_CreateWindow", HERE) ? nullptr : __real_SDL_CreateWindow(t, x, y, w, h, f);
}
SDL_Renderer* __real_SDL_CreateRenderer(SDL_Window*, int, Uint32);
SDL_Renderer* __wrap_SDL_CreateRenderer(SDL_Window* w, int i, Uint32 f) {
    return sdl_fails("SDL_CreateRenderer", HERE) ? nullptr : __real_SDL_CreateRenderer(w, i, f);
}
SDL_Texture* __real_SDL_CreateTexture(SDL_Renderer*, Uint32, int, int, int);
SDL_Texture* __wrap_SDL_CreateTexture(SDL_Renderer* r, Uint32 f, int a, int w, int h) {
    return sdl_fails("SDL_CreateTexture", HERE) ? nullptr : __real_SDL_CreateTexture(r, f, a, w, h);
}
int __real_SDL_CreateWindowAndRenderer(int, int, Uint32, SDL_Window**, SDL_Renderer**);
int __wrap_SDL_CreateWindowAndRenderer(int w, int h, Uint32 f, SDL_Window** win, SDL_Renderer** ren) {
    if (!sdl_fails("SDL_CreateWindowAndRenderer", HERE)) return __real_SDL_CreateWindowAndRenderer(w, h, f, win, ren);
    *win = nullptr;
    *ren = nullptr;
    return -1;
}
int __real_SDL_SetRenderTarget(SDL_Renderer*, SDL_Texture*);
int __wrap_SDL_SetRenderTarget(SDL_Renderer* r, SDL_Texture* t) {
    return sdl_fails("SDL_SetRenderTarget", HERE) ? -1 : __real_SDL_SetRenderTarget(r, t);
}
int __real_SDL_SetRenderDrawColor(SDL_Renderer*, Uint8, Uint8, Uint8, Uint8);
int __wrap_SDL_SetRenderDrawColor(SDL_Renderer* r, Uint8 cr, Uint8 cg, Uint8 cb, Uint8 ca) {
    return sdl_fails("SDL_SetRenderDrawColor", HERE) ? -1 : __real_SDL_SetRenderDrawColor(r, cr, cg, cb, ca);
}
int __real_SDL_RenderClear(SDL_Renderer*);
int __wrap_SDL_RenderClear(SDL_Renderer* r) { return sdl_fails("SDL_RenderClear", HERE) ? -1 : __real_SDL_RenderClear(r); }
int __real_SDL_RenderCopy(SDL_Renderer*, SDL_Texture*, const SDL_Rect*, const SDL_Rect*);
int __wrap_SDL_RenderCopy(SDL_Renderer* r, SDL_Texture* t, const SDL_Rect* s, const SDL_Rect* d) {
    return sdl_fails("SDL_RenderCopy", HERE) ? -1 : __real_SDL_RenderCopy(r, t, s, d);
}
int __real_SDL_RenderCopyEx(SDL_Renderer*, SDL_Texture*, const SDL_Rect*, const SDL_Rect*, double, const SDL_Point*,
                            SDL_RendererFlip);
int __wrap_SDL_RenderCopyEx(SDL_Renderer* r, SDL_Texture* t, const SDL_Rect* s, const SDL_Rect* d, double a,
                            const SDL_Point* c, SDL_RendererFlip f) {
    return sdl_fails("SDL_RenderCopyEx", HERE) ? -1 : __real_SDL_RenderCopyEx(r, t, s, d, a, c, f);
}
int __real_SDL_RenderDrawLine(SDL_Renderer*, int, int, int, int);
int __wrap_SDL_RenderDrawLine(SDL_Renderer* r, int x0, int y0, int x1, int y1) {
    return sdl_fails("SDL_RenderDrawLine", HERE) ? -1 : __real_SDL_RenderDrawLine(r, x0, y0, x1, y1);
}
int __real_SDL_RenderFillRect(SDL_Renderer*, const SDL_Rect*);
int __wrap_SDL_RenderFillRect(SDL_Renderer* r, const SDL_Rect* rect) {
    return sdl_fails("SDL_RenderFillRect", HERE) ? -1 : __real_SDL_RenderFillRect(r, rect);
}
int __real_SDL_RenderDrawRect(SDL_Renderer*, const SDL_Rect*);
int __wrap_SDL_RenderDrawRect(SDL_Renderer* r, const SDL_Rect* rect) {
    return sdl_fails("SDL_RenderDrawRect", HERE) ? -1 : __real_SDL_RenderDrawRect(r, rect);
}
SDL_RWops* __real_SDL_RWFromFile(const char*, const char*);
SDL_RWops* __wrap_SDL_RWFromFile(const char* file, const char* mode) {
    return sdl_fails("SDL_RWFromFile", HERE) ? nullptr : __real_SDL_RWFromFile(file, mode);
}
SDL_Surface* __real_SDL_LoadBMP_RW(SDL_RWops*, int);
SDL_Surface* __wrap_SDL_LoadBMP_RW(SDL_RWops* src, int freesrc) {
    if (!sdl_fails("SDL_LoadBMP_RW", HERE)) return __real_SDL_LoadBMP_RW(src, freesrc);
    if (src && freesrc) SDL_RWclose(src); // as the loader does whatever happens
    return nullptr;
}
SDL_Texture* __real_SDL_CreateTextureFromSurface(SDL_Renderer*, SDL_Surface*);
SDL_Texture* __wrap_SDL_CreateTextureFromSurface(SDL_Renderer* r, SDL_Surface* s) {
    return sdl_fails("SDL_CreateTextureFromSurface", HERE) ? nullptr : __real_SDL_CreateTextureFromSurface(r, s);
}
int __real_SDL_SetTextureBlendMode(SDL_Texture*, SDL_BlendMode);
int __wrap_SDL_SetTextureBlendMode(SDL_Texture* t, SDL_BlendMode m) {
    return sdl_fails("SDL_SetTextureBlendMode", HERE) ? -1 : __real_SDL_SetTextureBlendMode(t, m);
}
int __real_SDL_QueryTexture(SDL_Texture*, Uint32*, int*, int*, int*);
int __wrap_SDL_QueryTexture(SDL_Texture* t, Uint32* f, int* a, int* w, int* h) {
    return sdl_fails("SDL_QueryTexture", HERE) ? -1 : __real_SDL_QueryTexture(t, f, a, w, h);
}
int __real_SDL_SetTextureColorMod(SDL_Texture*, Uint8, Uint8, Uint8);
int __wrap_SDL_SetTextureColorMod(SDL_Texture* t, Uint8 r, Uint8 g, Uint8 b) {
    return sdl_fails("SDL_SetTextureColorMod", HERE) ? -1 : __real_SDL_SetTextureColorMod(t, r, g, b);
}
int __real_SDL_SetWindowFullscreen(SDL_Window*, Uint32);
int __wrap_SDL_SetWindowFullscreen(SDL_Window* w, Uint32 f) {
    return sdl_fails("SDL_SetWindowFullscreen", HERE) ? -1 : __real_SDL_SetWindowFullscreen(w, f);
}
Mix_Chunk* __real_Mix_LoadWAV(const char*);
Mix_Chunk* __wrap_Mix_LoadWAV(const char* file) { return sdl_fails("Mix_LoadWAV", HERE) ? nullptr : __real_Mix_LoadWAV(file); }
int __real_Mix_PlayChannel(int, Mix_Chunk*, int);
int __wrap_Mix_PlayChannel(int c, Mix_Chunk* k, int loops) {
    return sdl_fails("Mix_PlayChannel", HERE) ? -1 : __real_Mix_PlayChannel(c, k, loops);
}
Mix_Music* __real_Mix_LoadMUS(const char*);
Mix_Music* __wrap_Mix_LoadMUS(const char* file) { return sdl_fails("Mix_LoadMUS", HERE) ? nullptr : __real_Mix_LoadMUS(file); }
int __real_Mix_PlayMusic(Mix_Music*, int);
int __wrap_Mix_PlayMusic(Mix_Music* m, int loops) {
    return sdl_fails("Mix_PlayMusic", HERE) ? -1 : __real_Mix_PlayMusic(m, loops);
}
int __real_Mix_VolumeMusic(int);
int __wrap_Mix_VolumeMusic(int v) { return sdl_fails("Mix_VolumeMusic", HERE) ? -1 : __real_Mix_VolumeMusic(v); }
}
#undef HERE

namespace {

// --------------------------------------------------------------- one game

const int FRAMES = 600;

struct Observed {
    int frames = 0; // presented
    int launches = 0;
    int landings = 0;
    int bind_windows = 0;
    int log_lines = 0;
    int start_up_log_lines = 0;
    int injected_lines = 0; // log lines that carry the injected error
};
Observed seen;

void log_line(void*, int, SDL_LogPriority, const char* message) {
    seen.log_lines++;
    if (std::strcmp(message, "entering bind menu") == 0) seen.bind_windows++;
    if (injected_text[0] && std::strstr(message, injected_text)) seen.injected_lines++;
    std::fprintf(stderr, "log: %s\n", message);
}

// Pushed events are the script, not the game under test: one that a failed
// allocation kept out of the queue is pushed again.
void push(SDL_Event ev) {
    for (int i = 0; i < 4 && SDL_PushEvent(&ev) < 0; i++) {
    }
}

void key(bool down, SDL_Scancode sc) { push(testing_support::key_event(down ? SDL_KEYDOWN : SDL_KEYUP, sc)); }

void tap(SDL_Scancode sc) {
    key(true, sc);
    key(false, sc);
}

// The shipped level: the player spawns on the floor at the bottom left.
void script(int frame) {
    switch (frame) {
    case 20: key(true, SDL_SCANCODE_SPACE); break; // ready by now: charging starts
    case 21: key(false, SDL_SCANCODE_SPACE); break;
    case 60: key(true, SDL_SCANCODE_SPACE); break; // launch straight up, lands soon after
    case 61: key(false, SDL_SCANCODE_SPACE); break;
    case 200:
        // The binding window, given the default keys again in one batch.
        tap(SDL_SCANCODE_F1);
        for (SDL_Scancode sc : {SDL_SCANCODE_LEFT, SDL_SCANCODE_RIGHT, SDL_SCANCODE_UP, SDL_SCANCODE_DOWN,
                                SDL_SCANCODE_SPACE, SDL_SCANCODE_C})
            tap(sc);
        break;
    case 220: tap(SDL_SCANCODE_F11); break;
    case 230: tap(SDL_SCANCODE_F11); break;
    case 240: key(true, SDL_SCANCODE_RIGHT); break;
    case 252: key(false, SDL_SCANCODE_RIGHT); break;
    // A press and its release in one frame would never show as held.
    case 260: key(true, SDL_SCANCODE_SPACE); break;
    case 261: key(false, SDL_SCANCODE_SPACE); break;
    case 330: key(true, SDL_SCANCODE_SPACE); break; // a sideways shot: bounces, trails
    case 331: key(false, SDL_SCANCODE_SPACE); break;
    case 450: {
        SDL_Event ev{};
        ev.type = SDL_MOUSEBUTTONDOWN;
        ev.button.button = SDL_BUTTON_LEFT;
        ev.button.state = SDL_PRESSED;
        ev.button.x = 100;
        ev.button.y = 100;
        push(ev);
        ev.type = SDL_MOUSEBUTTONUP;
        ev.button.state = SDL_RELEASED;
        push(ev);
        break;
    }
    case FRAMES - 1: {
        SDL_Event ev{};
        ev.type = SDL_QUIT;
        push(ev);
        break;
    }
    default: break;
    }
}

void watch(const Game& game, int* last_state) {
    const Player* p = nullptr;
    for (Entity* e : game.entities)
        if ((p = dynamic_cast<const Player*>(e))) break;
    if (!p) return;
    if (*last_state == Player::Charging && p->state == Player::Flying) seen.launches++;
    if (*last_state == Player::Flying && p->state == Player::Ready && seen.launches > 0) seen.landings++;
    *last_state = p->state;
}

// The game's script and its watch as hooks of the one run loop.
struct Scripted : RunHooks {
    int frame = 0;
    int state = -1;
    void beforeUpdate(Game&) override { script(frame++); }
    bool updated(Game& game) override {
        watch(game, &state);
        return false;
    }
};

// The game as its entry runs it, with the script's events before each update.
// With music, a sound plays as music from the start: the game itself plays
// none, so this is the only way its calls get made.
int play(bool music) {
    int code = 0;
    armed = true;
    {
        Scripted hooks;
        Run run(&hooks);
        const int init = run.start();
        start_up_end = allocations;
        seen.start_up_log_lines = seen.log_lines;
        if (init != 0) {
            code = 1;
        } else {
            plim_testing_unpace(); // unpaced: the sweep runs thousands of games
            if (music) {
                PLIM_SetMusicVolume(0.5f);
                PLIM_PlayMusic("res/shot.wav", -1);
            }
            run.play();
            seen.frames = static_cast<int>(PLIM_GetTick());
            play_end = allocations;
        }
    }
    armed = false;
    return code;
}

// res/ beside the executable holds the level too; the game reads it from the
// working directory.
bool enter_exe_dir() {
    char path[4096];
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return false;
    path[n] = 0;
    char* slash = std::strrchr(path, '/');
    if (!slash) return false;
    *slash = 0;
    return chdir(path) == 0;
}

int run(int argc, char** argv) {
    bool count = false, music = false;
    for (int i = 0; i < argc; i++) {
        const char* v = i + 1 < argc ? argv[i + 1] : "";
        if (!std::strcmp(argv[i], "--count")) {
            count = true;
        } else if (!std::strcmp(argv[i], "--music")) {
            music = true;
        } else if (!std::strcmp(argv[i], "--fail-alloc")) {
            alloc_to_fail = std::strtoull(v, nullptr, 10);
            i++;
        } else if (!std::strcmp(argv[i], "--fail-sdl")) {
            if (std::sscanf(v, "%" SCNxPTR ":%" SCNu64, &site_to_fail, &call_to_fail) != 2) return 2;
            i++;
        } else {
            std::fprintf(stderr, "faults: unknown option %s\n", argv[i]);
            return 2;
        }
    }
    if (!enter_exe_dir()) {
        std::fprintf(stderr, "faults: cannot enter the executable's directory\n");
        return 2;
    }
    SDL_LogSetOutputFunction(log_line, nullptr);
    const int code = play(music);
    std::printf("faults: exit %d, frames %d, launches %d, landings %d, bind windows %d, log lines %d, "
                "start-up log lines %d, injected lines %d, failed %s\n",
                code, seen.frames, seen.launches, seen.landings, seen.bind_windows, seen.log_lines,
                seen.start_up_log_lines, seen.injected_lines,
                sdl_failed ? "call" : !alloc_failed ? "no" : failed_source == 2 ? "sdl" : "own");
    if (count) {
        std::printf("allocations %" PRIu64, allocations);
        for (int s = 0; s < 3; s++) std::printf(", %s %" PRIu64, SOURCE_NAMES[s], by_source[s]);
        std::printf("\nphases: start-up %" PRIu64 ", play %" PRIu64 "\n", start_up_end, play_end);
        for (int i = 0; i < site_count; i++)
            std::printf("site %s %" PRIxPTR " %" PRIu64 "\n", sites[i].function, sites[i].offset, sites[i].calls);
    }
    std::fflush(stdout);
    return code;
}

// ------------------------------------------------------------------ sweeps

struct Result {
    int status = 0;      // from waitpid
    bool timed_out = false;
    std::string output;  // stdout and stderr together
};

struct Job {
    std::vector<std::string> args;
    std::string label;
    pid_t pid = -1;
    int fd = -1;
    Uint64 started = 0;
    Result result;
};

std::string self_path;

void start(Job& job) {
    char tmpl[] = "/tmp/prollo-faults-XXXXXX";
    job.fd = mkstemp(tmpl);
    unlink(tmpl);
    job.started = SDL_GetTicks64();
    job.pid = fork();
    if (job.pid == 0) {
        dup2(job.fd, 1);
        dup2(job.fd, 2);
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(self_path.c_str()));
        for (std::string& a : job.args) argv.push_back(&a[0]);
        argv.push_back(nullptr);
        execv(self_path.c_str(), argv.data());
        _exit(127);
    }
}

void collect(Job& job) {
    lseek(job.fd, 0, SEEK_SET);
    char buf[4096];
    ssize_t n;
    while ((n = read(job.fd, buf, sizeof buf)) > 0) job.result.output.append(buf, static_cast<size_t>(n));
    close(job.fd);
}

// Runs every job, at most `jobs` at once, killing any that outlives the
// timeout.
void run_all(std::vector<Job>& all, int jobs, int timeout_s) {
    size_t next = 0, done = 0;
    std::vector<Job*> running;
    while (done < all.size()) {
        while (static_cast<int>(running.size()) < jobs && next < all.size()) {
            start(all[next]);
            running.push_back(&all[next++]);
        }
        for (size_t i = 0; i < running.size();) {
            Job* j = running[i];
            int status = 0;
            pid_t r = waitpid(j->pid, &status, WNOHANG);
            if (r == 0 && SDL_GetTicks64() - j->started > static_cast<Uint64>(timeout_s) * 1000) {
                j->result.timed_out = true;
                kill(j->pid, SIGKILL);
                r = waitpid(j->pid, &status, 0);
            }
            if (r == j->pid) {
                j->result.status = status;
                collect(*j);
                running.erase(running.begin() + static_cast<std::ptrdiff_t>(i));
                done++;
                if (done % 500 == 0) {
                    std::printf("  %zu of %zu runs\n", done, all.size());
                    std::fflush(stdout);
                }
            } else {
                i++;
            }
        }
        SDL_Delay(2);
    }
}

// The run's summary numbers, or false when it printed none.
struct Summary {
    int exit = -1, frames = 0, launches = 0, landings = 0, binds = 0, lines = 0, start_lines = 0, injected = 0;
    bool failed = false;
    bool sdl_allocation = false; // the failed allocation was SDL's
};

bool parse_summary(const std::string& out, Summary* s) {
    size_t at = out.find("faults: exit ");
    if (at == std::string::npos) return false;
    char failed[8] = "";
    int n = std::sscanf(out.c_str() + at,
                        "faults: exit %d, frames %d, launches %d, landings %d, bind windows %d, log lines %d, "
                        "start-up log lines %d, injected lines %d, failed %7s",
                        &s->exit, &s->frames, &s->launches, &s->landings, &s->binds, &s->lines, &s->start_lines,
                        &s->injected, failed);
    s->failed = std::strcmp(failed, "no") != 0;
    s->sdl_allocation = !std::strcmp(failed, "sdl");
    return n == 9;
}

// What every run must satisfy; empty when it did.
std::string common_verdict(const Result& r, Summary* s) {
    if (r.timed_out) return "hang (killed after the timeout)";
    if (WIFSIGNALED(r.status)) return "crash (signal " + std::to_string(WTERMSIG(r.status)) + ")";
    for (const char* mark : {"Sanitizer", "runtime error:"})
        if (r.output.find(mark) != std::string::npos) return std::string("sanitizer report (") + mark + ")";
    const int code = WEXITSTATUS(r.status);
    if (code != 0 && code != 1) return "exit code " + std::to_string(code);
    if (!parse_summary(r.output, s)) return "no summary line";
    if (s->exit != code) return "exit code differs from the game's";
    if (code == 1 && s->start_lines == 0) return "start-up failed without a message";
    return "";
}

// The frames of the stack that starts at `top` in a sanitizer report, up to
// the first frame of our own code, which it gives ("SDL" when there is
// none); empty when the innermost frame past the sanitizer's own is ours.
std::string under_sdl(const std::string& out, size_t top) {
    size_t at = out.rfind('\n', top) + 1;
    bool seen_sdl = false;
    while (at < out.size()) {
        size_t end = out.find('\n', at);
        if (end == std::string::npos) end = out.size();
        std::string frame = out.substr(at, end - at);
        at = end + 1;
        if (frame.find("    #") != 0) break;
        // The sanitizer's own stand-ins for the C library come first.
        if (frame.find("libsanitizer") != std::string::npos || frame.find("__interceptor_") != std::string::npos)
            continue;
        if (frame.find("libSDL2") != std::string::npos) {
            seen_sdl = true;
            continue;
        }
        if (!seen_sdl) return ""; // the crash itself is in our code
        size_t in = frame.find(" in ");
        std::string where = in == std::string::npos ? frame : frame.substr(in + 4);
        size_t slash = where.rfind('/');
        size_t space = where.find(' ');
        if (slash != std::string::npos && space != std::string::npos && slash > space)
            where = where.substr(0, space + 1) + where.substr(slash + 1);
        return where;
    }
    return "SDL";
}

// What SDL did wrong on its own path where one of its own allocations came
// back empty: a crash inside SDL, or blocks SDL allocated and never freed.
// The fault lies in SDL, which we do not change; this names it and the
// place of ours that called in. Empty when the report is not of that kind.
std::string inside_sdl(const Result& r) {
    const std::string& out = r.output;
    if (out.find("(SDL and SDL_mixer)") == std::string::npos) return "";
    size_t crash = out.find("ERROR: AddressSanitizer: SEGV");
    if (crash != std::string::npos) {
        size_t top = out.find("#0 ", crash);
        std::string where = top == std::string::npos ? "" : under_sdl(out, top);
        return where.empty() ? "" : "crash, called from " + where;
    }
    size_t leaks = out.find("ERROR: LeakSanitizer: detected memory leaks");
    if (leaks == std::string::npos || out.find("ERROR: AddressSanitizer") != std::string::npos) return "";
    std::string first;
    for (size_t at = out.find("allocated from:", leaks); at != std::string::npos;
         at = out.find("allocated from:", at + 1)) {
        size_t top = out.find("#0 ", at);
        std::string where = top == std::string::npos ? "" : under_sdl(out, top);
        if (where.empty()) return ""; // a block of ours
        if (first.empty()) first = where;
    }
    return first.empty() ? "" : "leak of SDL's own blocks, allocated under " + first;
}

std::string first_lines(const std::string& out, int n) {
    std::string lines;
    size_t at = 0;
    for (int i = 0; i < n && at < out.size(); i++) {
        size_t end = out.find('\n', at);
        if (end == std::string::npos) end = out.size();
        lines += "      " + out.substr(at, end - at) + "\n";
        at = end + 1;
    }
    return lines;
}

bool baseline(Summary* s, std::string* listing, bool music) {
    std::vector<Job> one(1);
    one[0].args = {"run", "--count"};
    if (music) one[0].args.push_back("--music");
    run_all(one, 1, 120);
    std::string why = common_verdict(one[0].result, s);
    if (why.empty() && s->exit != 0) why = "the game did not start";
    if (why.empty() && (s->frames < FRAMES - 2 || s->launches < 2 || s->landings < 1 || s->binds != 1))
        why = "the script no longer launches, lands and opens the binding window";
    if (!why.empty()) {
        std::printf("faults: the run without failures broke: %s\n%s", why.c_str(),
                    first_lines(one[0].result.output, 20).c_str());
        return false;
    }
    *listing = one[0].result.output;
    return true;
}

int sweep_alloc(int sample, const std::vector<uint64_t>& chosen, int jobs, int timeout_s) {
    Summary base;
    std::string listing;
    if (!baseline(&base, &listing, false)) return 1;
    uint64_t total = 0;
    size_t at = listing.find("\nallocations ");
    if (at == std::string::npos || std::sscanf(listing.c_str() + at + 1, "allocations %" SCNu64, &total) != 1 ||
        total == 0) {
        std::printf("faults: the run counted no allocations\n");
        return 1;
    }
    std::printf("faults: %s", listing.substr(at + 1, listing.find('\n', at + 1) - at).c_str());
    std::printf("  without failures: %d frames, %d launches, %d landings, %d binding window\n", base.frames,
                base.launches, base.landings, base.binds);

    uint64_t start_up = 0, play = 0;
    at = listing.find("\nphases: ");
    if (at == std::string::npos ||
        std::sscanf(listing.c_str() + at + 1, "phases: start-up %" SCNu64 ", play %" SCNu64, &start_up, &play) != 2)
        start_up = play = total;
    std::printf("  start-up allocates 1 to %" PRIu64 ", play to %" PRIu64 ", teardown to %" PRIu64 "\n", start_up,
                play, total);

    std::vector<uint64_t> points;
    if (!chosen.empty()) {
        for (uint64_t n : chosen)
            if (n >= 1 && n <= total) points.push_back(n);
    } else if (sample <= 0 || static_cast<uint64_t>(sample) >= total) {
        for (uint64_t n = 1; n <= total; n++) points.push_back(n);
    } else {
        // An equal share spread evenly over each of start-up, play and
        // teardown (those that allocate at all), first and last included:
        // start-up is short but holds most of the places that allocate.
        const uint64_t bounds[4] = {1, start_up + 1, play + 1, total + 1};
        int phases = 0;
        for (int phase = 0; phase < 3; phase++) phases += bounds[phase + 1] > bounds[phase];
        for (int phase = 0, nth = 0; phase < 3; phase++) {
            const uint64_t lo = bounds[phase], hi = bounds[phase + 1];
            if (hi <= lo) continue;
            const int k = sample / phases + (nth++ < sample % phases);
            if (k < 1) continue;
            for (int i = 0; i < k; i++)
                points.push_back(lo + (hi - 1 - lo) * static_cast<uint64_t>(i) / static_cast<uint64_t>(k > 1 ? k - 1 : 1));
        }
        std::sort(points.begin(), points.end());
        points.erase(std::unique(points.begin(), points.end()), points.end());
    }
    std::vector<Job> all(points.size());
    for (size_t i = 0; i < points.size(); i++) {
        all[i].args = {"run", "--fail-alloc", std::to_string(points[i])};
        all[i].label = "allocation " + std::to_string(points[i]);
    }
    const Uint64 t0 = SDL_GetTicks64();
    run_all(all, jobs, timeout_s);
    const double wall = static_cast<double>(SDL_GetTicks64() - t0) / 1000.0;

    int bad = 0, stopped = 0, played = 0, unreached = 0;
    std::vector<std::string> sdl_faults, unreached_points;
    for (Job& j : all) {
        Summary s;
        std::string why = common_verdict(j.result, &s);
        if (why.empty() && !s.failed) {
            unreached++;
            if (unreached_points.size() < 10) unreached_points.push_back(j.label);
        }
        if (why.empty()) {
            (s.exit == 1 ? stopped : played)++;
            continue;
        }
        std::string sdl_fault = inside_sdl(j.result);
        if (!sdl_fault.empty()) {
            sdl_faults.push_back(j.label + ": " + sdl_fault);
            continue;
        }
        if (++bad <= 20) std::printf("  %s: %s\n%s", j.label.c_str(), why.c_str(), first_lines(j.result.output, 12).c_str());
    }
    for (const std::string& c : sdl_faults) std::printf("  inside SDL: %s\n", c.c_str());
    for (const std::string& u : unreached_points) std::printf("  not reached: %s\n", u.c_str());
    std::printf("faults: %zu of %" PRIu64 " allocation points failed in turn in %.1f s: %d stopped with exit 1 "
                "and a message, %d played on to exit 0, %zu went wrong inside SDL on its own out-of-memory path, "
                "%d not reached, %d broke a rule\n",
                points.size(), total, wall, stopped, played, sdl_faults.size(), unreached, bad);
    return bad ? 1 : 0;
}

// How the framework answers a failure at a place: start-up steps end the
// game; the rest are logged once, except where the result is ignored.
struct Expectation {
    int exit;
    int injected_lines;
};

Expectation expect(const std::string& function, const std::string& caller, const std::string& where) {
    // The game plays on without sound: a device that fails to open is said
    // once and replaced by SDL's silent one, so Mix_OpenAudio is no stop.
    static const char* const start_up[] = {"SDL_Init", "Mix_Init", "SDL_GetBasePath",
                                           "SDL_CreateWindow", "SDL_CreateRenderer", "SDL_CreateTexture",
                                           "Mix_LoadWAV"};
    for (const char* f : start_up)
        if (function == f) return {1, 1};
    if (function == "SDL_SetWindowFullscreen") return {0, 0};
    // The binding window draws without looking at the results. Its drawing
    // helpers are often inlined into it, and a build without line numbers
    // names only the function.
    const bool menu = where.rfind("plim_events.cpp", 0) == 0 || caller.find("menu") != std::string::npos ||
                      caller.find("draw_") != std::string::npos;
    if (menu && function != "SDL_CreateWindowAndRenderer") return {0, 0};
    if ((function == "SDL_SetRenderDrawColor" || function == "SDL_RenderClear") && caller == "PLIM_DrawBegin")
        return {0, 0};
    // The image loader names the file with SDL's own complaint about the
    // missing stream, which replaces the injected text.
    if (function == "SDL_RWFromFile") return {0, 0};
    return {0, 1};
}

int sweep_sdl(bool every, int jobs, int timeout_s) {
    Summary base;
    std::string listing;
    if (!baseline(&base, &listing, true)) return 1;
    struct Place {
        std::string function, caller, where;
        uintptr_t offset;
        uint64_t calls;
    };
    std::vector<Place> places;
    size_t at = 0;
    while ((at = listing.find("\nsite ", at)) != std::string::npos) {
        char fn[64];
        uintptr_t off = 0;
        uint64_t calls = 0;
        if (std::sscanf(listing.c_str() + at + 1, "site %63s %" SCNxPTR " %" SCNu64, fn, &off, &calls) == 3)
            places.push_back({fn, "", "", off, calls});
        at++;
    }
    // Who calls, for the report and for the expected outcome.
    std::string cmd = "addr2line -f -C -e '" + self_path + "'";
    for (const Place& p : places) {
        char hex[32];
        std::snprintf(hex, sizeof hex, " %" PRIxPTR, p.offset - 1);
        cmd += hex;
    }
    if (FILE* f = popen(cmd.c_str(), "r")) {
        char line[1024];
        for (Place& p : places) {
            if (std::fgets(line, sizeof line, f)) p.caller = std::string(line, std::strcspn(line, "(\n"));
            if (std::fgets(line, sizeof line, f)) {
                std::string where(line, std::strcspn(line, " \n"));
                size_t slash = where.rfind('/');
                p.where = slash == std::string::npos ? where : where.substr(slash + 1);
            }
        }
        pclose(f);
    }
    std::vector<Job> all;
    std::vector<Expectation> wants;
    for (const Place& p : places) {
        std::vector<uint64_t> calls = {1};
        if (every) calls.insert(calls.end(), {(p.calls + 1) / 2, p.calls});
        std::sort(calls.begin(), calls.end());
        calls.erase(std::unique(calls.begin(), calls.end()), calls.end());
        for (uint64_t k : calls) {
            char point[64];
            std::snprintf(point, sizeof point, "%" PRIxPTR ":%" PRIu64, p.offset, k);
            Job j;
            j.args = {"run", "--music", "--fail-sdl", point};
            j.label = p.function + " in " + p.caller + " (" + p.where + "), call " + std::to_string(k) + " of " +
                      std::to_string(p.calls);
            all.push_back(j);
            wants.push_back(expect(p.function, p.caller, p.where));
        }
    }
    std::printf("faults: %zu places in the framework call SDL or SDL_mixer functions that can fail:\n", places.size());
    for (const Place& p : places)
        std::printf("  %-28s %-34s %-22s %8" PRIu64 " calls\n", p.function.c_str(), p.caller.c_str(), p.where.c_str(),
                    p.calls);
    const Uint64 t0 = SDL_GetTicks64();
    run_all(all, jobs, timeout_s);
    const double wall = static_cast<double>(SDL_GetTicks64() - t0) / 1000.0;

    int bad = 0, stopped = 0, played = 0;
    for (size_t i = 0; i < all.size(); i++) {
        const Job& j = all[i];
        Summary s;
        std::string why = common_verdict(j.result, &s);
        if (why.empty() && !s.failed) why = "the failure was never reached";
        if (why.empty() && s.exit != wants[i].exit)
            why = "exit " + std::to_string(s.exit) + ", expected " + std::to_string(wants[i].exit);
        if (why.empty() && s.injected != wants[i].injected_lines)
            why = "logged the failure " + std::to_string(s.injected) + " times, expected " +
                  std::to_string(wants[i].injected_lines);
        if (why.empty() && s.exit == 0 && s.frames < FRAMES - 2)
            why = "stopped playing after " + std::to_string(s.frames) + " frames";
        if (why.empty()) {
            (s.exit == 1 ? stopped : played)++;
            continue;
        }
        bad++;
        std::printf("  %s: %s\n%s", j.label.c_str(), why.c_str(), first_lines(j.result.output, 12).c_str());
    }
    std::printf("faults: %zu SDL failures at %zu places in %.1f s: %d stopped start-up with exit 1, %d logged and "
                "played on, %d broke a rule\n",
                all.size(), places.size(), wall, stopped, played, bad);
    return bad ? 1 : 0;
}

int sweep(int argc, char** argv) {
    if (argc < 1) return 2;
    const std::string kind = argv[0];
    int sample = 0, jobs = 4, timeout_s = 120;
    bool every = false;
    std::vector<uint64_t> chosen;
    for (int i = 1; i < argc; i++) {
        const char* v = i + 1 < argc ? argv[i + 1] : "0";
        if (!std::strcmp(argv[i], "--sample")) sample = std::atoi(v), i++;
        else if (!std::strcmp(argv[i], "--jobs")) jobs = std::max(1, std::atoi(v)), i++;
        else if (!std::strcmp(argv[i], "--timeout")) timeout_s = std::max(1, std::atoi(v)), i++;
        else if (!std::strcmp(argv[i], "--all")) every = true;
        else if (!std::strcmp(argv[i], "--points")) {
            for (const char* p = v; *p;) {
                char* end = nullptr;
                chosen.push_back(std::strtoull(p, &end, 10));
                p = *end == ',' ? end + 1 : end + std::strlen(end);
            }
            i++;
        }
        else return 2;
    }
    // A report from the sanitizers must not pass for the game's exit code 1.
    std::string asan = SDL_getenv("ASAN_OPTIONS") ? SDL_getenv("ASAN_OPTIONS") : "";
    setenv("ASAN_OPTIONS", (asan + (asan.empty() ? "" : ":") + "exitcode=86").c_str(), 1);
    if (kind == "alloc") return sweep_alloc(sample, chosen, jobs, timeout_s);
    if (kind == "sdl") return sweep_sdl(every, jobs, timeout_s);
    return 2;
}

int usage() {
    std::fprintf(stderr, "usage: faults run [--fail-alloc N | --fail-sdl OFFSET:K] [--count] [--music]\n"
                         "       faults sweep alloc|sdl [--sample K | --points N,N,...] [--all] [--jobs J] [--timeout S]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    main_thread = pthread_self();
    // A tool, headless whatever the caller's environment says; the runs a
    // sweep starts inherit it.
    testing_support::HeadlessDrivers headless;
    // Before SDL allocates anything: its blocks and ours come from one heap.
    SDL_SetMemoryFunctions(counted_malloc, counted_calloc, counted_realloc, plain_free);
    cJSON_Hooks hooks = {parser_malloc, plain_free};
    cJSON_InitHooks(&hooks);
    char exe[4096];
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    self_path = n > 0 ? std::string(exe, static_cast<size_t>(n)) : argv[0];
    if (argc >= 2 && !std::strcmp(argv[1], "run")) return run(argc - 2, argv + 2);
    if (argc >= 3 && !std::strcmp(argv[1], "sweep")) {
        int r = sweep(argc - 2, argv + 2);
        return r == 2 ? usage() : r;
    }
    return usage();
}
