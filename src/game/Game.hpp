// The one game object: owns the entity table, the map and the camera, and
// the framework's lifetime: init starts it and the destructor stops it, on
// every path (nothing else in the game calls PLIM_Init or PLIM_Quit).
// Order of use: constructor, init, then update/draw per frame, destructor.
//
// Results in the game layer: int 0 for success and 1 for failure (init,
// entityAppend, Entity::init, filebuf_read), returned after the failing step
// has logged why; the map says so through its error flag; questions answer
// bool (update: true when the loop must stop).
#pragma once

#include <climits>
#include <cstddef>
#include <cstdint>

#include "Camera.hpp"
#include "config.hpp"
#include "plim.h"

class Entity;
class Map;
class RunHooks;

class Game {
public:
    static const int SLOTS = 1024;

    Entity* entities[SLOTS] = {}; // null: free; otherwise owned
    bool quit_requested = false;
    Map* map = nullptr;           // owned; null until init
    Camera camera;

    const char* map_path = "res/map.tmj"; // the level init loads and a restart loads again
    PLIM_Config config = cfg;             // what init starts the framework with
    uint32_t shots = 0;                   // launches this run, over every restart
    int top_row = INT_MIN;                // highest row a player reached, 1 the bottom one; INT_MIN: none
    int start_row = 0;                    // a practice start: the highest floor at or below this
                                          // row (1 the bottom one); 0 starts on the spawn
    bool start_refused = false;           // init failed because the level has no such floor
    uint64_t updates = 0;                 // updates that ran (read input, moved the world)
    bool restart_key = false;             // this update restarts the level: R, or a replay's
    RunHooks* hooks = nullptr;            // not owned; the Run that drives this game sets it
    bool poll_events = true;              // false: updates read only the held state hooks set
                                          // (a search with no window to read)
    bool frozen = false;                  // true: the world holds still (a menu is up): events and
                                          // buttons are read, no entity updates, R restarts nothing
    bool shadow = false;                  // a simulation beside the live game (a ghost's path):
                                          // its map is borrowed, it plays no sound, and it never
                                          // stops the framework
    int update_slots = SLOTS;             // updates run slots 0 .. update_slots - 1: a search that
                                          // keeps nothing but its player past each update lowers it

    Game();
    ~Game();                 // map, entities in slot order, then PLIM_Quit (also after a
                             // failed or skipped init)
    Game(const Game&) = delete;
    Game& operator=(const Game&) = delete;

    int init();              // 0, or 1 after the failing step has logged why
    bool update();           // true when the loop must stop
    void draw() const;
    void quit();             // the current frame is still drawn
    void sound(int id) const;// plays sound id, unless this is a shadow

    void restart();          // the level from map_path and its player at the start again;
                             // a map that no longer loads leaves the old one in play
    int load(const char* path); // another level in play in the same window: its map and its
                             // player at the spawn, map_path = path (not copied); 0, or 1
                             // after the map said why, the old level still in play
    bool reload();           // map_path again, the players kept where they are free (else
                             // back at the start); false, and the old map stays, when it
                             // does not load
    void fitCamera();        // the view may go down to the bottom of a map taller than 64 rows
    void replaceMap(Map* fresh); // fresh (loaded) in play in place of the old map, the view fitted
    void spawn();            // the map's players, or the practice start's one
    bool practiceStart();    // the player resting at start_row's floor; false, logged, when
                             // the level has none
    void reached(double y);  // a player's centre is at world y: keeps top_row
    // "played 1:23, 7 shots fired, highest row 12 of 64, not won"; won means
    // the game ended through quit(), which a player leaving the top calls.
    void summary(char* out, std::size_t size, uint64_t played_ms) const;

    int entityAppend(Entity* e);     // 0 stored; 1 full (the caller still owns e)
    void entityDelete(uint32_t id);  // no-op for an unknown id
    void entitiesClear();
};
