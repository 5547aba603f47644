// One run of the game: the frame loop and the shut-down order, written once
// for the game and every program that drives it.
//
// Usage: construct a Run (with hooks, or none; add() more), set up run.game
// (its map path, its framework record), start(), then play() or step() by
// step. Destroying the Run ends it in the one order there is: the
// whole-file buffer first, then the game (map, entities, and last the
// framework).
#pragma once

#include <cstdint>

#include "Game.hpp"
#include "RunHooks.hpp"

class Run {
public:
    Game game;                    // configure before start()
    bool drawing = true;          // false: updates only, nothing drawn or presented
    uint64_t frames = 0;          // updates that went on to a frame (or would have)
    bool stopped_by_hook = false; // a hook's updated() ended the run, not the game

    explicit Run(RunHooks* hooks = nullptr);
    ~Run();
    Run(const Run&) = delete;
    Run& operator=(const Run&) = delete;

    bool add(RunHooks* hooks);    // hooks are called in the order added; false when full
    int start();                  // Game::init: 0, or 1 after the failing step logged why
    bool step();                  // one update and one frame; false once the run is over
    void play();                  // steps until the run is over

private:
    // What the game and the loop call: every added hook in turn.
    class Chain : public RunHooks {
    public:
        static const int MOST = 8;
        RunHooks* each[MOST] = {};
        int count = 0;
        void beforeUpdate(Game& game) override;
        void input(Game& game) override;
        bool updated(Game& game) override;
        void drawUnder(const Game& game) override;
        void overlay(Game& game) override;
        void frameEnd(Game& game) override;
        void levelChanged(Game& game) override;
        bool levelLoaded(Game& game) override;
    } chain;
};
