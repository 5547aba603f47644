#include "Ghost.hpp"

#include <cmath>

#include "Camera.hpp"
#include "Entity.hpp"
#include "Game.hpp"
#include "Map.hpp"
#include "Player.hpp"
#include "input.hpp"
#include "plim.h"

namespace {

// The first player in the table, as the live game spawns it.
Player* player_of(const Game& game) {
    for (Entity* e : game.entities)
        if (Player* p = dynamic_cast<Player*>(e)) return p;
    return nullptr;
}

}  // namespace

void Ghost::clear() { path.clear(); }

void Ghost::compute(const Map& map, const Replay& replay) {
    path.clear();
    path.reserve(replay.inputs.size());
    // What the live game keeps in globals goes aside and comes back.
    const uint32_t next_id = Entity::next_id;
    InputTrack own;
    input_swap(own);
    {
        Game sim;
        sim.shadow = true;
        sim.map = const_cast<Map*>(&map);  // read only: players collide with its cells
        sim.start_row = replay.start_row;
        sim.fitCamera();
        auto begin = [&] {
            map.create_entities(sim);
            return sim.start_row == 0 || sim.practiceStart();
        };
        bool placed = begin();
        // Game::update's order: the tracker advances, a restart puts the
        // player back, then the world moves.
        for (std::size_t i = 0; placed && i < replay.inputs.size() && !sim.quit_requested; i++) {
            const uint8_t in = replay.inputs[i];
            input_feed(in & Replay::BUTTONS);
            if (in & Replay::RESTART) placed = begin();
            Player* p = player_of(sim);
            if (!p) break;
            p->update(sim);
            // Trails are the live player's alone; the slots would fill.
            for (int s = 0; s < Game::SLOTS; s++)
                if (sim.entities[s] && sim.entities[s] != p) {
                    delete sim.entities[s];
                    sim.entities[s] = nullptr;
                }
            path.push_back({p->pos.x, p->pos.y, p->angle});
        }
        if (!placed) path.clear();
        sim.map = nullptr;
    }
    input_swap(own);
    Entity::next_id = next_id;
}

void Ghost::draw(const Camera& camera, uint64_t updates) const {
    if (updates == 0 || updates > path.size()) return;
    const Pose& at = path[updates - 1];
    const int image = PLIM_ImageLoad("res/player.bmp");
    if (image < 0) return;
    PLIM_ImageExOptions o = {};
    o.src_w = 8;
    o.src_h = 8;
    o.scale_x = o.scale_y = 1.0;
    o.angle = at.angle;
    o.center = true;
    o.alpha = ALPHA;
    PLIM_DrawSetColor(1.0f, 1.0f, 1.0f);
    PLIM_DrawImageEx(image, Entity::screenCoord(at.x, camera.X()), Entity::screenCoord(at.y, camera.Y()), o);
}
