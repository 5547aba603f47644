// The entry, and the skeleton of a run: read the command line, set up the
// game, start it, play it, tear it down, each once.
//
// Exit codes: 0 after a normal end (and after --help or --version), 1 when
// the game could not start, 2 for a mistake on the command line (a practice
// row the level does not have included). The layers
// below keep their own: the framework returns 0 or -1 (plim.h), the game 0
// or 1 (Game.hpp).
//
// Teardown has one order on every path, and Run keeps it: the whole-file
// buffer, then the game, which releases the map, the entities and last the
// framework.
#include <SDL.h>

#include <chrono>
#include <cstdio>

#include "MapWatch.hpp"
#include "Run.hpp"
#include "options.hpp"

// The line a player sees in the terminal when the game ends.
static void print_summary(const Game& game, std::chrono::steady_clock::duration played) {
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

    Run run;
    MapWatch watch;
    if (options.watch) run.add(&watch);
    run.game.map_path = options.map;
    run.game.config.window_scale = options.scale;
    run.game.config.fullscreen = options.fullscreen;
    run.game.start_row = options.start_row;
    if (run.start() != 0) return run.game.start_refused ? 2 : 1;

    const auto start = std::chrono::steady_clock::now();
    run.play();
    print_summary(run.game, std::chrono::steady_clock::now() - start);
    return 0;
}

#if !defined(SDL_MAIN_NEEDED) && !defined(SDL_MAIN_AVAILABLE)
// Where SDL2 brings no main shim (Linux), the process enters here.
int main(int argc, char** argv) { return SDL_main(argc, argv); }
#endif
