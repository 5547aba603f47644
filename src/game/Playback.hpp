// --replay: a Replay played through the loop in place of the devices, with
// every checkpoint held against the game's state. While it plays, Left and
// Right (on the keyboard or a pad) halve and double its speed.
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
    std::string verdict;         // one line saying why, when refused or desynced

    bool levelLoaded(Game& game) override;
    void input(Game& game) override;
    bool updated(Game& game) override;
    // After the run: the end state; gives the devices back.
    void finish(const Game& game);

    void pace() const;           // the framework paced for speed

private:
    uint32_t devices = 0;        // what keys and pads held at the last update
    void differs(uint64_t update, uint64_t recorded, uint64_t played);
};
