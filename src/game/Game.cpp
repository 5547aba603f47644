#include "Game.hpp"

#include <SDL.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>

#include "Entity.hpp"
#include "Map.hpp"
#include "Player.hpp"
#include "RunHooks.hpp"
#include "Vec2.hpp"
#include "config.hpp"
#include "input.hpp"
#include "plim.h"

Game::Game() {}

Game::~Game() {
    if (map && !shadow) delete map;
    map = nullptr;
    entitiesClear();
    if (!shadow) PLIM_Quit();
}

int Game::init() {
    // The level and its player come before the window, so a bad map ends the
    // run without one ever opening.
    map = new Map(map_path);
    if (!map) {
        // Out of memory before anything else could say so: a run that ends
        // with exit code 1 always tells why.
        SDL_Log("malloc failed");
        return 1;
    }
    if (map->error) {
        // The reasons above say what is wrong, not with which file.
        SDL_Log("cannot load the level %s", map_path);
        return 1;
    }
    fitCamera();
    map->create_entities(*this);
    if (start_row != 0 && !practiceStart()) {
        start_refused = true;
        return 1;
    }
    // A hook that must see the level before the window opens: a replay
    // made on another level is refused here.
    if (hooks && !hooks->levelLoaded(*this)) return 1;
    if (PLIM_Init(config) != 0) return 1;
    // Load order gives the ids the entities play (config.hpp).
    for (const CfgSound& sound : CFG_SOUNDS)
        if (PLIM_SoundLoad(sound.path, 1.0f) < 0) return 1;
    return 0;
}

bool Game::update() {
    if (quit_requested) return true;
    updates++;
    if (poll_events) PLIM_CycleEvents();
    restart_key = PLIM_KeyPressed(CFG_RESTART_KEY);
    if (hooks) hooks->input(*this);
    input_update();
    if (frozen) return PLIM_ShouldQuit();
    if (restart_key) restart();
    // The slot is read afresh at each index: an entity deleted earlier in the
    // pass is skipped, one appended into a later slot runs in this same pass.
    const int slots = update_slots < SLOTS ? update_slots : SLOTS;
    for (int i = 0; i < slots; i++)
        if (entities[i]) entities[i]->update(*this);
    return PLIM_ShouldQuit();
}

void Game::draw() const {
    PLIM_DrawSetColor(0.0f, 0.0f, 0.0f);
    PLIM_DrawClear();
    if (map) map->draw(camera);
    if (hooks) hooks->drawUnder(*this);
    // Layer by layer, lowest first, slot order within a layer. The sentinels
    // are never layers themselves: an entity in INT_MIN or INT_MAX is not drawn.
    int last = INT_MIN;
    for (;;) {
        int next = INT_MAX;
        for (int i = 0; i < SLOTS; i++) {
            if (!entities[i]) continue;
            const int layer = entities[i]->drawLayer();
            if (layer < next && layer > last) next = layer;
        }
        if (next == last || next == INT_MAX) break;
        for (int i = 0; i < SLOTS; i++)
            if (entities[i] && entities[i]->drawLayer() == next) entities[i]->draw(camera);
        last = next;
    }
}

void Game::quit() { quit_requested = true; }

void Game::sound(int id) const {
    if (!shadow) PLIM_PlaySound(id);
}

void Game::restart() {
    Map* fresh = new Map(map_path);
    if (fresh && !fresh->error)
        replaceMap(fresh);
    else
        delete fresh;  // it has said why
    if (!map) return;
    spawn();
    SDL_Log("level restarted");
    if (hooks) hooks->levelChanged(*this);
}

int Game::load(const char* path) {
    Map* fresh = new Map(path);
    if (!fresh || fresh->error) {
        if (!fresh) SDL_Log("malloc failed");
        delete fresh;
        return 1;
    }
    replaceMap(fresh);
    map_path = path;
    spawn();
    if (hooks) hooks->levelChanged(*this);
    return 0;
}

void Game::replaceMap(Map* fresh) {
    delete map;
    map = fresh;
    fitCamera();
}

void Game::spawn() {
    map->create_entities(*this);
    if (start_row != 0) practiceStart();
}

// The view stops at world y 1024 (a 64-row map's bottom), also on shorter
// maps; on a taller one it would lose the player below that line, so there
// it follows the map down to its last row.
void Game::fitCamera() {
    const double bottom = static_cast<double>(CFG_TSIZE) * (map ? map->height : 0);
    camera.lowest = bottom > 1024.0 ? static_cast<int>(CFG_DHEIGHT - bottom) : -768;
}

// The highest row at or below start_row with a cell to stand in: free, on
// a solid one, taking the first from the left.
static bool practice_cell(const Map& map, int start_row, int* x, int* y) {
    for (int row = start_row; row >= 1; row--) {
        const int cy = static_cast<int>(map.height) - row;
        for (int cx = 0; cx < static_cast<int>(map.width); cx++) {
            if (map.get(cx, cy) != CELL_SOLID && map.get(cx, cy + 1) == CELL_SOLID) {
                *x = cx;
                *y = cy;
                return true;
            }
        }
    }
    return false;
}

bool Game::practiceStart() {
    if (start_row < 1 || static_cast<uint32_t>(start_row) > map->height) {
        SDL_Log("row %d is outside the level (rows 1 to %u)", start_row, map->height);
        return false;
    }
    int x = 0, y = 0;
    if (!practice_cell(*map, start_row, &x, &y)) {
        SDL_Log("no floor to start on at or below row %d", start_row);
        return false;
    }
    entitiesClear();
    Player* player = new Player;
    if (!player) return false;
    if (player->init() != 0) {
        delete player;
        return false;
    }
    // Resting: the box's bottom row of pixels right on the floor's top.
    player->pos = Vec2(CFG_TSIZE * x + CFG_TSIZE / 2.0, CFG_TSIZE * (y + 1.0) - player->size.y / 2.0);
    camera.pos = player->pos;
    if (entityAppend(player) != 0) {
        delete player;
        return false;
    }
    return true;
}

bool Game::reload() {
    Map* fresh = new Map(map_path);
    if (!fresh || fresh->error) {
        delete fresh;
        SDL_Log("%s does not load; the old map stays in play", map_path);
        return false;
    }
    replaceMap(fresh);
    // A player that the new cells would hold inside a wall starts again.
    bool stuck = false;
    for (Entity* e : entities)
        if (dynamic_cast<Player*>(e) && e->collide(*this, CELL_SOLID)) stuck = true;
    if (stuck) spawn();
    SDL_Log("reloaded %s", map_path);
    if (hooks) hooks->levelChanged(*this);
    return true;
}

void Game::reached(double y) {
    if (!map || std::isnan(y)) return;
    // Counted from the bottom, as a climb is; above the top is the top row.
    const double height = static_cast<double>(map->height);
    double row = height - std::floor(y / CFG_TSIZE);
    if (row > height) row = height;
    // INT_MIN itself stands for no row reached.
    const int r = std::max(util::saturate(row), INT_MIN + 1);
    if (r > top_row) top_row = r;
}

void Game::summary(char* out, std::size_t size, uint64_t played_ms) const {
    const uint64_t s = played_ms / 1000;
    char played[32];
    if (s >= 3600)
        std::snprintf(played, sizeof played, "%llu:%02u:%02u", static_cast<unsigned long long>(s / 3600),
                      static_cast<unsigned>(s / 60 % 60), static_cast<unsigned>(s % 60));
    else
        std::snprintf(played, sizeof played, "%u:%02u", static_cast<unsigned>(s / 60),
                      static_cast<unsigned>(s % 60));
    char row[48];
    const unsigned rows = map ? map->height : 0;
    if (top_row == INT_MIN)
        std::snprintf(row, sizeof row, "no row reached");
    else
        std::snprintf(row, sizeof row, "highest row %d of %u", top_row, rows);
    std::snprintf(out, size, "played %s, %u shot%s fired, %s, %s", played, static_cast<unsigned>(shots),
                  shots == 1 ? "" : "s", row, quit_requested ? "won" : "not won");
}

int Game::entityAppend(Entity* e) {
    for (int i = 0; i < SLOTS; i++) {
        if (!entities[i]) {
            entities[i] = e;
            return 0;
        }
    }
    SDL_Log("entities array is full");
    return 1;
}

void Game::entityDelete(uint32_t id) {
    for (int i = 0; i < SLOTS; i++) {
        if (entities[i] && entities[i]->id == id) {
            // The entity may be the one calling us from its own update.
            delete entities[i];
            entities[i] = nullptr;
            return;
        }
    }
}

void Game::entitiesClear() {
    for (int i = 0; i < SLOTS; i++) {
        if (entities[i]) {
            delete entities[i];
            entities[i] = nullptr;
        }
    }
}
