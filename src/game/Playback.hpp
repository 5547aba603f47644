// --replay: a Replay played through the loop in place of the devices, with
// every checkpoint held against the game's state. While it plays, Left and
// Right (on the keyboard or a pad) halve and double its speed. It counts
// the updates it fed itself, so it may also start in the middle of a run
// (the campaign plays a level's best run after its title).
#pragma once

#include <cstdint>
#include <string>

#include "Replay.hpp"
#include "RunHooks.hpp"

class Playback : public RunHooks {
public:
    explicit Playback(const Replay& replay, double speed = 1.0);

    const Replay& replay;
    double speed;                // 1.0 the game's pace; 0 unpaced
    bool refused = false;        // made on another level
    bool desynced = false;       // a checkpoint or the end differed
    bool interrupted = false;    // the window closed before the replay's end
    uint64_t played = 0;         // updates fed from the replay so far
    std::string verdict;         // one line saying why, when refused or desynced

    bool levelLoaded(Game& game) override;
    void input(Game& game) override;
    bool updated(Game& game) override;
    // After the run: the end state; gives the devices back.
    void finish(const Game& game);
    // The watcher left before the end: the devices get the buttons back,
    // and nothing is judged.
    void leave();

    void pace() const;           // the framework paced for speed

private:
    uint32_t devices = 0;        // what keys and pads held at the last update
    void differs(uint64_t update, uint64_t recorded, uint64_t played);
};
