// What a program hands the frame loop (Run) to take part in a run without
// retyping it: a tool's scripted input, a replay's buttons, a benchmark's
// clocks, a check at the end of each frame. Every hook is optional; the
// game itself runs with none.
#pragma once

class Game;

class RunHooks {
public:
    virtual ~RunHooks() = default;

    // Before the update: events pushed here are polled by this update.
    virtual void beforeUpdate(Game&) {}
    // Inside the update, after the events were drained and before the button
    // tracker advances: the held buttons set here are the ones this update
    // reads, whatever the devices said.
    virtual void input(Game&) {}
    // After an update that did not stop the game; true ends the run before
    // this frame is drawn.
    virtual bool updated(Game&) { return false; }
    // Inside Game::draw, after the map and before the entities: what is
    // drawn here lies under everything that moves (a ghost).
    virtual void drawUnder(const Game&) {}
    // After Game::draw, before the frame is presented: what is drawn here
    // lands on the virtual screen above the world (text, menus).
    virtual void overlay(Game&) {}
    // After the frame was presented (after the update, when not drawing).
    virtual void frameEnd(Game&) {}
    // The game put a level in play again: a restart, another level, a reload.
    virtual void levelChanged(Game&) {}
    // Game::init has loaded the level and spawned its entities, before the
    // framework starts; false refuses the start (the hook said why).
    virtual bool levelLoaded(Game&) { return true; }
};
