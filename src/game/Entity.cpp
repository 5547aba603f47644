#include "Entity.hpp"

#include <cmath>

#include "Camera.hpp"
#include "Game.hpp"
#include "Map.hpp"
#include "config.hpp"
#include "plim.h"

uint32_t Entity::next_id = 0;

// Restitution of a blocked step and the rebound speed (pixels per update)
// below which the entity comes to rest instead of jittering.
static const double BOUNCE = 0.6;
static const double REST = 0.25;

using util::saturate;

Entity::Entity() {}

Entity::~Entity() {}

int Entity::init() { return 0; }

void Entity::update(Game& game) {
    (void)game;
    image = PLIM_ImageLoad("res/missing.bmp");
}

int Entity::screenCoord(double v, int offset) {
    const int32_t limit = 1073741824; // 2^30
    const int32_t at = saturate(std::round(v) + offset);
    return at < -limit ? -limit : at > limit ? limit : at;
}

void Entity::draw(const Camera& camera) const {
    PLIM_ImageExOptions options;
    options.src_x = 0;
    options.src_y = 0;
    options.src_w = saturate(std::round(size.x));
    options.src_h = saturate(std::round(size.y));
    options.scale_x = 1.0;
    options.scale_y = 1.0;
    options.angle = drawAngle();
    options.center = true;
    options.flip_h = false;
    options.flip_v = false;
    options.alpha = 0;
    PLIM_DrawImageEx(image, screenCoord(pos.x, camera.X()), screenCoord(pos.y, camera.Y()), options);
}

double Entity::drawAngle() const { return 0.0; }

int Entity::drawLayer() const { return 0; }

bool Entity::collide(const Game& game, unsigned int tile, int dx, int dy) const {
    if (!game.map) return false; // no level yet: nothing is solid
    const Map& map = *game.map;
    // Summed in 64 bits: a saturated position plus a shift must not wrap.
    const int left = saturate(static_cast<int64_t>(saturate(pos.x)) + dx - saturate(std::round(size.x)) / 2);
    const int top = saturate(static_cast<int64_t>(saturate(pos.y)) + dy - saturate(std::round(size.y)) / 2);
    const int right = saturate(size.x + left - 1.0);
    const int bottom = saturate(size.y + top - 1.0);
    // Corners only: enough for any box up to one tile plus one pixel.
    const int xs[4] = {left, left, right, right};
    const int ys[4] = {top, bottom, top, bottom};
    for (int i = 0; i < 4; i++)
        if (static_cast<unsigned int>(map.get_px(xs[i], ys[i])) == tile) return true;
    return false;
}

bool Entity::collide(const Game& game, unsigned int tile) const { return collide(game, tile, 0, 0); }

// Every row collide() probes lies below the grid, where the map answers
// `outside` for any column: a box there meets nothing solid however much
// further down it goes.
static bool below_grid(const Game& game, const Vec2& pos, const Vec2& size) {
    if (!game.map || game.map->outside == CELL_SOLID) return false;
    const int top = saturate(static_cast<int64_t>(saturate(pos.y)) - saturate(std::round(size.y)) / 2);
    const int bottom = saturate(size.y + top - 1.0);
    const int64_t floor_px = static_cast<int64_t>(game.map->height) * CFG_TSIZE;
    return top >= floor_px && bottom >= floor_px;
}

void Entity::move(Game& game) {
    if (collide(game, CELL_SOLID)) { // stuck in a wall: stay put rather than tunnel out
        vel = Vec2();
        remainder = Vec2();
        return;
    }
    for (unsigned axis = 0; axis < 2; axis++) {
        const double total = vel[axis] + remainder[axis];
        // Whole pixels now; the fraction waits so that slow motion still adds up.
        double whole = saturate(total);
        remainder[axis] = total - whole;
        const double step = util::sign(whole);
        if (step == 0.0) continue;
        // Falling below the grid, no step can be blocked: move the whole way
        // at once where that sum is exactly the pixel-by-pixel one (whole
        // numbers up to 2^53), else step without testing.
        const bool open = axis == 1 && step > 0.0 && below_grid(game, pos, size);
        const double exact = 9007199254740992.0; // 2^53
        if (open && pos[axis] == std::floor(pos[axis]) && std::abs(pos[axis]) + whole <= exact) {
            pos[axis] += whole;
            continue;
        }
        while (whole != 0.0) {
            pos[axis] += step;
            if (!open && collide(game, CELL_SOLID)) {
                pos[axis] -= step;
                remainder[axis] = 0.0;
                vel[axis] = BOUNCE * -vel[axis];
                if (std::abs(vel[axis]) < REST) vel[axis] = 0.0;
                game.sound(CFG_SOUND_BOUNCE);
                break;
            }
            whole -= step;
        }
    }
}
