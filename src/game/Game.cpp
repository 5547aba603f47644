#include "Game.hpp"

#include <SDL.h>

#include <climits>

#include "Entity.hpp"
#include "Map.hpp"
#include "config.hpp"
#include "input.hpp"
#include "plim.h"

Game::Game() : entities(), quit_requested(false), map(nullptr), camera() {}

Game::~Game() {
    if (map) {
        delete map;
        map = nullptr;
    }
    for (int i = 0; i < SLOTS; i++) {
        if (entities[i]) {
            delete entities[i];
            entities[i] = nullptr;
        }
    }
    PLIM_Quit(); // also after a failed or skipped PLIM_Init
}

int Game::init() {
    // The level and its player come before the window, so a bad map ends the
    // run without one ever opening.
    map = new Map("res/map.tmj");
    if (!map) {
        // Out of memory before anything else could say so: a run that ends
        // with exit code 1 always tells why.
        SDL_Log("malloc failed");
        return 1;
    }
    if (map->error) return 1;
    map->create_entities(*this);
    if (PLIM_Init(cfg) != 0) return 1;
    // Load order gives the ids the entities play: 0 shot, 1 charge, 2 bounce.
    static const char* const sounds[] = {"res/shot.wav", "res/charge.wav", "res/bounce.wav"};
    for (const char* path : sounds)
        if (PLIM_SoundLoad(path, 1.0f) < 0) return 1;
    return 0;
}

bool Game::update() {
    if (quit_requested) return true;
    PLIM_CycleEvents();
    input_update();
    // The slot is read afresh at each index: an entity deleted earlier in the
    // pass is skipped, one appended into a later slot runs in this same pass.
    for (int i = 0; i < SLOTS; i++)
        if (entities[i]) entities[i]->update(*this);
    return PLIM_ShouldQuit();
}

void Game::draw() const {
    PLIM_DrawSetColor(0.0f, 0.0f, 0.0f);
    PLIM_DrawClear();
    if (map) map->draw(camera);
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
