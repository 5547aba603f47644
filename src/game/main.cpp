// The entry: construct the game, start it, run the frame loop, tear down.
#include <SDL.h>

#include "Game.hpp"
#include "filebuf.hpp"
#include "plim.h"

static void deinit() { filebuf_deinit(); }

int SDL_main(int argc, char** argv) {
    (void)argc;
    (void)argv;
    int code = 0;
    {
        Game game;
        if (game.init() != 0) {
            deinit();
            code = 1;
        } else {
            while (!game.update()) {
                PLIM_DrawBegin();
                game.draw();
                PLIM_DrawEnd();
            }
            deinit();
        }
    } // the game is destroyed here: map, entities, then the framework
    return code;
}

#if !defined(SDL_MAIN_NEEDED) && !defined(SDL_MAIN_AVAILABLE)
// Where SDL2 brings no main shim (Linux), the process enters here.
int main(int argc, char** argv) { return SDL_main(argc, argv); }
#endif
