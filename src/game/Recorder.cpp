#include "Recorder.hpp"

#include "Game.hpp"
#include "Map.hpp"
#include "hash.hpp"
#include "plim.h"

#ifndef PROLLO_VERSION
#define PROLLO_VERSION "unknown"
#endif

bool Recorder::levelLoaded(Game& game) {
    replay.version = PROLLO_VERSION;
    replay.level = level_hash(*game.map);
    replay.start_row = game.start_row;
    return true;
}

void Recorder::begin(Game& game) {
    replay = Replay();
    levelLoaded(game);
    fed = false;
}

// Logical buttons, not keys: the replay holds what the game read, whatever
// the bindings and devices were.
void Recorder::input(Game& game) {
    fed = !game.frozen;
    if (!fed) return;
    uint8_t in = static_cast<uint8_t>(PLIM_ButtonsHeld() & Replay::BUTTONS);
    if (game.restart_key) in |= Replay::RESTART;
    replay.inputs.push_back(in);
}

bool Recorder::updated(Game& game) {
    const uint64_t n = replay.inputs.size();
    if (fed && n % replay.period == 0) replay.checkpoints.push_back(state_hash_at(game, n));
    fed = false;
    return false;
}

// The update that ends a run (the window closed) is followed by no
// updated(): its checkpoint, if it is one, is taken here.
void Recorder::finish(const Game& game) {
    const uint64_t n = replay.inputs.size();
    if (replay.checkpoints.size() < n / replay.period) replay.checkpoints.push_back(state_hash_at(game, n));
    replay.end = state_hash_at(game, n);
}
