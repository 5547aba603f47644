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

// Logical buttons, not keys: the replay holds what the game read, whatever
// the bindings and devices were.
void Recorder::input(Game& game) {
    uint8_t in = static_cast<uint8_t>(PLIM_ButtonsHeld() & Replay::BUTTONS);
    if (game.restart_key) in |= Replay::RESTART;
    replay.inputs.push_back(in);
}

bool Recorder::updated(Game& game) {
    if (game.updates % replay.period == 0) replay.checkpoints.push_back(state_hash(game));
    return false;
}

// The update that ends a run (the window closed) is followed by no
// updated(): its checkpoint, if it is one, is taken here.
void Recorder::finish(const Game& game) {
    const uint64_t wanted = replay.inputs.size() / replay.period;
    if (replay.checkpoints.size() < wanted) replay.checkpoints.push_back(state_hash(game));
    replay.end = state_hash(game);
}
