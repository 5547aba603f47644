#include "Run.hpp"

#include "filebuf.hpp"
#include "plim.h"

Run::Run(RunHooks* hooks) : hooks(hooks) { game.hooks = hooks; }

// The buffer still holds the last level file read; it goes before the game
// does, and the game's own destructor releases the framework last.
Run::~Run() { filebuf_deinit(); }

int Run::start() { return game.init(); }

bool Run::step() {
    if (hooks) hooks->beforeUpdate(game);
    if (game.update()) return false;
    if (hooks && hooks->updated(game)) {
        stopped_by_hook = true;
        return false;
    }
    if (drawing) {
        // Their results change nothing here: a frame that failed to show is
        // logged by the framework, and the next one tries again.
        PLIM_DrawBegin();
        game.draw();
        if (hooks) hooks->overlay(game);
        PLIM_DrawEnd();
    }
    frames++;
    if (hooks) hooks->frameEnd(game);
    return true;
}

void Run::play() {
    while (step()) {
    }
}
