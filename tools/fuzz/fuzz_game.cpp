// Plays the whole game from a fuzzed level and a fuzzed script of button
// presses: the real start-up from res/map.tmj, a few hundred updates and
// draws, then the real teardown, all headless (dummy video with the
// software renderer, dummy audio) and unpaced.
//
// Input: the bytes of the map file, then optionally a NUL byte and the
// script. Each frame takes one script byte, and when the script runs out it
// starts over from its first byte:
//   bits 0..2  held state of Left, Right and A (buttons 0, 1, 4)
//   bits 3..7  an action for this frame (see take_action); most values do
//              nothing, so random bytes mostly play
// Keys are pushed as the scancodes currently bound to their buttons, so a
// script keeps playing after it rebinds the keys in the binding window.
//
// The committed seeds (corpus/game) are the shipped level alone and with a
// script that launches, lands, rebinds, switches to fullscreen and back,
// clicks and resizes; every map of corpus/map with a short script; and a
// level with cells at the edges of int.
#include <SDL.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Entity.hpp"
#include "Game.hpp"
#include "Run.hpp"
#include "Map.hpp"
#include "Player.hpp"
#include "Trail.hpp"
#include "event_push.hpp"
#include "filebuf.hpp"
#include "headless.hpp"
#include "plim.h"
#include "plim_testing.h"

namespace {

const int MAX_FRAMES = 300;
// Cells visited plus a weight per entity, summed over the frames of one
// input: a grid of millions of cells still runs, for a couple of frames.
const int64_t FRAME_BUDGET = 1536 * 1024;
const int64_t ENTITY_WEIGHT = 256;

void quiet(void*, int, SDL_LogPriority, const char*) {}

void fail(const char* what) {
    std::fprintf(stderr, "fuzz_game: %s\n", what);
    std::abort(); // how a harness reports a finding
}

std::string scratch_dir;

void remove_scratch() {
    std::remove((scratch_dir + "/res/map.tmj").c_str());
    rmdir((scratch_dir + "/res").c_str());
    rmdir(scratch_dir.c_str());
}

// The framework keeps its bindings, held buttons, quit flag and frame count
// across PLIM_Quit (one run is one game); each input starts from the state
// a fresh process has (plim_testing_reset).

void set_up_once() {
    // Headless whatever the caller's environment says.
    testing_support::HeadlessDrivers headless;
    SDL_LogSetOutputFunction(quiet, nullptr);
    const char* tmp = std::getenv("TMPDIR");
    std::string tmpl = std::string(tmp && *tmp ? tmp : "/tmp") + "/prollo-fuzz-game.XXXXXX";
    if (!mkdtemp(&tmpl[0])) fail("cannot make a scratch directory");
    scratch_dir = tmpl;
    if (mkdir((scratch_dir + "/res").c_str(), 0755) != 0) fail("cannot make a scratch directory");
    std::atexit(remove_scratch);
}

void tap(SDL_Scancode sc) {
    testing_support::push_key(SDL_KEYDOWN, sc);
    testing_support::push_key(SDL_KEYUP, sc);
}

struct Script {
    const uint8_t* bytes;
    std::size_t size;
    std::size_t at = 0;
    uint8_t next() {
        if (size == 0) return 0;
        uint8_t b = bytes[at];
        at = (at + 1) % size;
        return b;
    }
};

// Held state of the six keyboard buttons as the script last set it.
bool held[6] = {};

void hold(uint32_t button, bool down) {
    if (held[button] == down) return;
    held[button] = down;
    testing_support::push_key(down ? SDL_KEYDOWN : SDL_KEYUP, plim_testing_key(button));
}

// One frame's script byte, and its arguments from the bytes that follow.
void take_action(Script& s, uint8_t b) {
    hold(PLIM_BUTTON_LEFT, b & 1);
    hold(PLIM_BUTTON_RIGHT, b & 2);
    hold(PLIM_BUTTON_A, b & 4);
    switch (b >> 3) {
    case 1:
        tap(SDL_SCANCODE_F11);
        break;
    case 2: {
        // The binding window, with up to seven keys for it. Keys it does not
        // take reach the game after it closes, where an F1 among them opens
        // it again: one Escape per F1, and one more, closes every window
        // that opens, so no input can leave the run waiting for keys.
        int keys = s.next() % 8;
        int escapes = 1;
        tap(SDL_SCANCODE_F1);
        for (int i = 0; i < keys; i++) {
            SDL_Scancode sc = static_cast<SDL_Scancode>(s.next());
            if (sc == SDL_SCANCODE_F1) escapes++;
            tap(sc);
        }
        for (int i = 0; i < escapes; i++) tap(SDL_SCANCODE_ESCAPE);
        // The window resynchronises the held flags from the keyboard, where
        // pushed keys never show: every button is up afterwards.
        for (bool& h : held) h = false;
        break;
    }
    case 3: {
        // A click of any mouse button, the extra ones included, somewhere
        // on or around the picture.
        SDL_Event ev{};
        int x = s.next() * 4 - 256, y = s.next() * 4 - 256;
        Uint8 button = static_cast<Uint8>(1 + s.next() % 5);
        ev.type = SDL_MOUSEMOTION;
        ev.motion.x = x;
        ev.motion.y = y;
        SDL_PushEvent(&ev);
        for (Uint32 type : {SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP}) {
            SDL_Event click{};
            click.type = type;
            click.button.button = button;
            click.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
            click.button.x = x;
            click.button.y = y;
            SDL_PushEvent(&click);
        }
        break;
    }
    case 4: {
        // Any size from smaller than the display to several times it.
        int w = 1 + s.next() * 8, h = 1 + s.next() * 8;
        SDL_SetWindowSize(plim_testing_window(), w, h);
        break;
    }
    case 5: {
        uint8_t other = s.next();
        hold(PLIM_BUTTON_UP, other & 1);
        hold(PLIM_BUTTON_DOWN, other & 2);
        hold(PLIM_BUTTON_B, other & 4);
        break;
    }
    case 6: {
        // The window's close button, which SDL reports as a quit.
        SDL_Event ev{};
        ev.type = SDL_QUIT;
        SDL_PushEvent(&ev);
        break;
    }
    default:
        break;
    }
}

// What any frame of any game must keep: only players and trails in the
// table, no more trails than the players can have left, every trail still
// alive and every player within its rules.
void check_table(const Game& game) {
    int players = 0, trails = 0, slots = 0;
    for (Entity* e : game.entities) {
        if (!e) continue;
        slots++;
        if (const Player* p = dynamic_cast<const Player*>(e)) {
            players++;
            if (p->state < Player::Flying || p->state > Player::Charging) fail("player in an unknown state");
            if (!(p->aim >= -1.4 && p->aim <= 1.4)) fail("aim outside its limits");
            if (!(p->charge >= 0.0 && p->charge <= 1.0)) fail("charge outside 0..1");
        } else if (const Trail* t = dynamic_cast<const Trail*>(e)) {
            trails++;
            if (!(t->life > 0.0 && t->life <= 1.0)) fail("trail outlived its life");
        } else {
            fail("an entity neither player nor trail");
        }
    }
    // Ten updates each, eleven passes for one that lands in a slot before
    // its player's and so misses the pass that made it.
    if (trails > 11 * players) fail("more trails than the players can have left");
}

void play(const uint8_t* input, std::size_t size) {
    const uint8_t* split = static_cast<const uint8_t*>(std::memchr(input, 0, size));
    const std::size_t map_size = split ? static_cast<std::size_t>(split - input) : size;
    Script script{split ? split + 1 : input + size, split ? size - map_size - 1 : 0};

    FILE* f = std::fopen("res/map.tmj", "wb");
    if (!f) fail("cannot write the map file");
    if (map_size && std::fwrite(input, map_size, 1, f) != 1) fail("cannot write the map file");
    std::fclose(f);

    {
        // The script's actions before each update, the table's checks after
        // it, and every frame must show.
        struct Fuzzed : RunHooks {
            Script& script;
            uint64_t tick = 0;
            explicit Fuzzed(Script& s) : script(s) {}
            void beforeUpdate(Game&) override {
                take_action(script, script.next());
                tick = PLIM_GetTick();
            }
            bool updated(Game& game) override {
                check_table(game);
                return false;
            }
            void frameEnd(Game&) override {
                // With every resource loaded nothing keeps a frame from showing.
                if (PLIM_GetTick() != tick + 1) fail("a frame was not presented");
            }
        } hooks(script);
        Run run(&hooks);
        Game& game = run.game;
        if (run.start() != 0) {
            if (plim_testing_window() && game.map && !game.map->error) {
                // Only a missing resource can stop a good map here; the
                // build ships them all.
                fail("a loaded map did not start");
            }
            return;
        }
        std::remove("res/map.tmj"); // read whole by now
        plim_testing_unpace();

        int64_t entities = 0;
        for (Entity* e : game.entities) entities += e != nullptr;
        const int64_t cost = static_cast<int64_t>(game.map->width) * game.map->height + ENTITY_WEIGHT * entities;
        int64_t frames = FRAME_BUDGET / (cost > 0 ? cost : 1);
        if (frames > MAX_FRAMES) frames = MAX_FRAMES;
        if (frames < 2) frames = 2;

        while (run.frames < static_cast<uint64_t>(frames) && run.step()) {
        }
        // Back to windowed, so the switch's memory of it matches the next
        // input's fresh window.
        SDL_Window* window = plim_testing_window();
        if (window && (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN_DESKTOP) == SDL_WINDOW_FULLSCREEN_DESKTOP)
            PLIM_ToggleFullscreen();
    } // the real teardown: map, entities, framework
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, std::size_t size) {
    static bool ready = false;
    if (!ready) {
        set_up_once();
        ready = true;
    }
    plim_testing_reset();
    for (bool& h : held) h = false;

    // The game reads its level from the working directory; the caller's
    // comes back afterwards (the replay opens its files relative to it).
    const int caller_dir = open(".", O_RDONLY | O_DIRECTORY);
    if (caller_dir < 0 || chdir(scratch_dir.c_str()) != 0) fail("cannot enter the scratch directory");
    play(input, size);
    if (fchdir(caller_dir) != 0) fail("cannot return to the working directory");
    close(caller_dir);
    return 0;
}
