// The entry, and the skeleton of a run: read the command line, construct the
// game, init, loop, tear down, each once.
//
// Exit codes: 0 after a normal end (and after --help or --version), 1 when
// the game could not start, 2 for a mistake on the command line. The layers
// below keep their own: the framework returns 0 or -1 (plim.h), the game 0
// or 1 (Game.hpp).
//
// Teardown has one order on every path: the whole-file buffer (deinit), then
// the game's destructor, which releases the map, the entities and last the
// framework.
#include <SDL.h>

#include <chrono>
#include <cstdio>

#include "Game.hpp"
#include "filebuf.hpp"
#include "options.hpp"
#include "plim.h"

static void deinit() { filebuf_deinit(); }

// Frames until the game asks to stop, then the summary line on stdout.
static void run(Game& game) {
    const auto start = std::chrono::steady_clock::now();
    while (!game.update()) {
        PLIM_DrawBegin();
        game.draw();
        PLIM_DrawEnd();
    }
    const auto played = std::chrono::steady_clock::now() - start;
    char line[160];
    game.summary(line, sizeof line,
                 static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(played).count()));
    std::printf("%s\n", line);
    std::fflush(stdout);
}

int SDL_main(int argc, char** argv) {
    Options options;
    const int parsed = options_parse(argc, argv, &options, stdout, stderr);
    if (parsed != OPTIONS_START) return parsed;

    Game game;
    game.map_path = options.map;
    game.config.window_scale = options.scale;
    game.config.fullscreen = options.fullscreen;
    const int code = game.init() == 0 ? 0 : 1;
    if (code == 0) run(game);
    deinit();
    return code; // game is destroyed after this, so after deinit
}

#if !defined(SDL_MAIN_NEEDED) && !defined(SDL_MAIN_AVAILABLE)
// Where SDL2 brings no main shim (Linux), the process enters here.
int main(int argc, char** argv) { return SDL_main(argc, argv); }
#endif
