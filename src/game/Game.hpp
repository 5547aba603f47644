// The one game object: owns the entity table, the map and the camera.
// Order of use: constructor, init, then update/draw per frame, destructor.
#pragma once

#include <cstdint>

#include "Camera.hpp"

class Entity;
class Map;

class Game {
public:
    static const int SLOTS = 1024;

    Entity* entities[SLOTS] = {}; // null: free; otherwise owned
    bool quit_requested = false;
    Map* map = nullptr;           // owned; null until init
    Camera camera;

    Game();
    ~Game();                 // map, entities in slot order, then PLIM_Quit
    Game(const Game&) = delete;
    Game& operator=(const Game&) = delete;

    int init();              // 0, or 1 after the failing step has logged why
    bool update();           // true when the loop must stop
    void draw() const;
    void quit();             // the current frame is still drawn

    int entityAppend(Entity* e);     // 0 stored; 1 full (the caller still owns e)
    void entityDelete(uint32_t id);  // no-op for an unknown id
    void entitiesClear();
};
