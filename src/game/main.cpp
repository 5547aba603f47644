// The entry: read the command line, construct the game, start it, run the
// frame loop, say how the run went, tear down.
#include <SDL.h>

#include <chrono>
#include <cstdio>

#include "Game.hpp"
#include "filebuf.hpp"
#include "options.hpp"
#include "plim.h"

static void deinit() { filebuf_deinit(); }

int SDL_main(int argc, char** argv) {
    Options options;
    const int parsed = options_parse(argc, argv, &options, stdout, stderr);
    if (parsed != OPTIONS_START) return parsed;

    int code = 0;
    {
        Game game;
        game.map_path = options.map;
        game.config.window_scale = options.scale;
        game.config.fullscreen = options.fullscreen;
        if (game.init() != 0) {
            deinit();
            code = 1;
        } else {
            const auto start = std::chrono::steady_clock::now();
            while (!game.update()) {
                PLIM_DrawBegin();
                game.draw();
                PLIM_DrawEnd();
            }
            const auto played = std::chrono::steady_clock::now() - start;
            char line[160];
            game.summary(line, sizeof line,
                         static_cast<uint64_t>(
                             std::chrono::duration_cast<std::chrono::milliseconds>(played).count()));
            std::printf("%s\n", line);
            std::fflush(stdout);
            deinit();
        }
    } // the game is destroyed here: map, entities, then the framework
    return code;
}

#if !defined(SDL_MAIN_NEEDED) && !defined(SDL_MAIN_AVAILABLE)
// Where SDL2 brings no main shim (Linux), the process enters here.
int main(int argc, char** argv) { return SDL_main(argc, argv); }
#endif
