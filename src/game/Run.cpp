#include "Run.hpp"

#include "filebuf.hpp"
#include "plim.h"

Run::Run(RunHooks* hooks) {
    game.hooks = &chain;
    if (hooks) add(hooks);
}

// The buffer still holds the last level file read; it goes before the game
// does, and the game's own destructor releases the framework last.
Run::~Run() { filebuf_deinit(); }

bool Run::add(RunHooks* hooks) {
    if (!hooks || chain.count == Chain::MOST) return false;
    chain.each[chain.count++] = hooks;
    return true;
}

int Run::start() { return game.init(); }

bool Run::step() {
    chain.beforeUpdate(game);
    if (game.update()) return false;
    if (chain.updated(game)) {
        stopped_by_hook = true;
        return false;
    }
    if (drawing) {
        // Their results change nothing here: a frame that failed to show is
        // logged by the framework, and the next one tries again.
        PLIM_DrawBegin();
        game.draw();
        chain.overlay(game);
        PLIM_DrawEnd();
    }
    frames++;
    chain.frameEnd(game);
    return true;
}

void Run::play() {
    while (step()) {
    }
}

void Run::Chain::beforeUpdate(Game& game) {
    for (int i = 0; i < count; i++) each[i]->beforeUpdate(game);
}

void Run::Chain::input(Game& game) {
    for (int i = 0; i < count; i++) each[i]->input(game);
}

// Every hook hears of the update, also after one of them has asked to stop.
bool Run::Chain::updated(Game& game) {
    bool stop = false;
    for (int i = 0; i < count; i++) stop = each[i]->updated(game) || stop;
    return stop;
}

void Run::Chain::drawUnder(const Game& game) {
    for (int i = 0; i < count; i++) each[i]->drawUnder(game);
}

void Run::Chain::overlay(Game& game) {
    for (int i = 0; i < count; i++) each[i]->overlay(game);
}

void Run::Chain::frameEnd(Game& game) {
    for (int i = 0; i < count; i++) each[i]->frameEnd(game);
}

void Run::Chain::levelChanged(Game& game) {
    for (int i = 0; i < count; i++) each[i]->levelChanged(game);
}

bool Run::Chain::levelLoaded(Game& game) {
    for (int i = 0; i < count; i++)
        if (!each[i]->levelLoaded(game)) return false;
    return true;
}
