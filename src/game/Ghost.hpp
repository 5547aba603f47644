// The ghost of a best run: where its player was and how it was turned after
// each update, worked out ahead from the run's replay, and drawn as the
// player's sprite, see-through, under the live player. It is no entity: it
// collides with nothing, leaves no trail, and the live run's state, ids
// and hash never depend on it.
#pragma once

#include <cstdint>
#include <vector>

#include "Replay.hpp"

class Camera;
class Map;

class Ghost {
public:
    static const uint8_t ALPHA = 96; // of 255: there, but not the player

    struct Pose {
        double x, y;   // the sprite's centre, world pixels
        double angle;  // turns
    };
    std::vector<Pose> path;  // after update 1, 2, ... of the replay; empty: no ghost

    // The replay played on map by a game of its own beside the live one:
    // the press tracker, the entity ids and the sounds are left as they
    // were. A replay whose start row the map has no floor for gives no path.
    void compute(const Map& map, const Replay& replay);
    void clear();
    // The pose after `updates` updates of the live attempt; past the end
    // of the path, nothing (the best run has left the level).
    void draw(const Camera& camera, uint64_t updates) const;
};
