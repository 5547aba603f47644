// --record: the run as a Replay, taken from the loop as it plays; in the
// campaign, each attempt at a level. Only updates that move the world are
// recorded (not a menu's), and checkpoints count those updates, not the
// run's.
#pragma once

#include "Replay.hpp"
#include "RunHooks.hpp"

class Recorder : public RunHooks {
public:
    Replay replay;

    bool levelLoaded(Game& game) override; // the level and the start row
    void begin(Game& game);                // a fresh recording of the level in play
    void input(Game& game) override;       // this update's buttons and restart key
    bool updated(Game& game) override;     // a checkpoint every Replay::PERIOD updates
    // After the last update: the last checkpoint and the end state.
    void finish(const Game& game);

private:
    bool fed = false;                      // this update was recorded
};
