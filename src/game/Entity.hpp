// Base of everything in the game's entity table. Created with new (through
// NewDelete), then init() (0 = ready); on 0 the creator sets it up and hands
// it to Game::entityAppend, which owns it from then on.
//
// Units: world pixels, y down; velocities in pixels per update; sprite
// angles in turns.
#pragma once

#include <cstdint>

#include "NewDelete.hpp"
#include "Vec2.hpp"

class Camera;
class Game;

class Entity : public NewDelete {
public:
    static uint32_t next_id; // ids 0, 1, 2, ... in order of construction

    uint32_t id = next_id++;
    Vec2 pos;                 // centre of the box and the sprite
    Vec2 vel;                 // pixels per update
    Vec2 remainder;           // sub-pixel motion not yet applied, |.| < 1 per axis
    Vec2 size{16.0, 16.0};    // box and sprite size, one tile until init says otherwise
    int32_t image = -1;       // framework image id; -1, never drawn, until the first update

    Entity();
    virtual ~Entity();

    virtual int init();                  // 0 on success
    virtual void update(Game& game);     // base: the placeholder image
    virtual void draw(const Camera& camera) const; // sprite centred on pos
    virtual double drawAngle() const;    // turns
    virtual int drawLayer() const;       // lower layers are drawn first
    virtual void move(Game& game);       // pixel steps with a damped bounce

    // Any of the box's four corners, shifted by (dx, dy), in a cell == tile.
    // Positions beyond the int range probe saturated corners (never a cell).
    bool collide(const Game& game, unsigned int tile, int dx, int dy) const;
    bool collide(const Game& game, unsigned int tile) const;

    // Display pixel of a world coordinate: int(nearest(v) + offset), halves
    // away from zero. Held within +-2^30 (NaN gives 0): a player that falls
    // off the map for an hour is past 2^31 pixels, and the drawing code
    // still does arithmetic on what it gets.
    static int screenCoord(double v, int offset);
};
