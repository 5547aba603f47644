// --record: the run as a Replay, taken from the loop as it plays.
#pragma once

#include "Replay.hpp"
#include "RunHooks.hpp"

class Recorder : public RunHooks {
public:
    Replay replay;

    bool levelLoaded(Game& game) override; // the level and the start row
    void input(Game& game) override;       // this update's buttons and restart key
    bool updated(Game& game) override;     // a checkpoint every Replay::PERIOD updates
    // After the last update: the last checkpoint and the end state.
    void finish(const Game& game);
};
