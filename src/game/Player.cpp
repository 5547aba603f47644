#include "Player.hpp"

#include <cmath>

#include "Camera.hpp"
#include "Game.hpp"
#include "Map.hpp"
#include "Trail.hpp"
#include "config.hpp"
#include "input.hpp"
#include "plim.h"

static const double AIM_LIMIT = 1.4;     // radians either side of straight up
static const double AIM_RATE = 0.0625;   // radians per update at no charge
static const double CHARGE_RATE = 0.01;  // per update: a full charge takes 100
static const double CHARGE_DECAY = 0.1;  // per update while not charging
static const double LAUNCH_SPEED = 5.0;  // pixels per update at full charge
static const double FRICTION = 0.9;      // kept of vel.x per update on the ground
static const double TRAIL_SPEED = 0.1;   // pixels per update on either axis
static const double SPIN = 0.1;          // turns per pixel of horizontal speed
static const double LOOK_AHEAD = -51.2;  // the camera aims this far above the player

int Player::init() {
    if (Entity::init() != 0) return 1;
    size = Vec2(8.0, 8.0);
    angle = 0.0;
    aim = 0.0;
    charge = 0.0;
    state = Flying;
    return 0;
}

void Player::update(Game& game) {
    // Asked once, before anything moves: the same answer serves friction and
    // the landing below.
    const bool on_ground = collide(game, CELL_SOLID, 0, 1);

    // Charging slows the turn, and a full charge locks the aim.
    if (input_down(PLIM_BUTTON_LEFT)) {
        aim -= AIM_RATE * (1.0 - charge);
        if (aim < -AIM_LIMIT) aim = -AIM_LIMIT;
    }
    if (input_down(PLIM_BUTTON_RIGHT)) {
        aim += AIM_RATE * (1.0 - charge);
        if (aim > AIM_LIMIT) aim = AIM_LIMIT;
    }

    // Rising off the ground (a bounce) still feels gravity.
    if (on_ground && vel.y >= 0.0)
        vel.x = FRICTION * vel.x;
    else
        vel.y += GRAVITY;

    switch (state) {
    case Flying:
        charge -= CHARGE_DECAY;
        if (charge < 0.0) charge = 0.0;
        if (on_ground) state = Ready;
        break;
    case Ready:
        charge -= CHARGE_DECAY;
        if (charge < 0.0) charge = 0.0;
        if (input_pressed(PLIM_BUTTON_A)) {
            state = Charging;
            charge = 0.0;
            game.sound(CFG_SOUND_CHARGE);
        }
        break;
    case Charging:
        charge += CHARGE_RATE;
        // The hundredth step of 0.01 lands a hair above 1.0.
        if (input_pressed(PLIM_BUTTON_A) || charge >= 1.0) {
            if (charge > 1.0) charge = 1.0;
            state = Flying;
            vel = (Vec2::fromAngle(aim) * LAUNCH_SPEED) * charge;
            game.sound(CFG_SOUND_SHOT);
            game.shots++;
        }
        break;
    default:
        break;
    }

    if (std::abs(vel.x) > TRAIL_SPEED || std::abs(vel.y) > TRAIL_SPEED) {
        // Where the player stands and how it is turned before this update's
        // move and spin.
        Trail* trail = new Trail();
        if (trail) {
            if (trail->init() != 0) {
                delete trail;
            } else {
                trail->pos = pos;
                trail->setAngle(angle);
                if (game.entityAppend(trail) != 0) delete trail; // refused: do not leak it
            }
        }
    }

    move(game);
    image = PLIM_ImageLoad("res/player.bmp");
    angle += SPIN * vel.x;
    game.camera.follow(pos + Vec2(0.0, LOOK_AHEAD));
    game.reached(pos.y);

    // Only the top edge is an exit, once the whole sprite is above it.
    if (pos.y < -size.y / 2.0) game.quit();
}

void Player::draw(const Camera& camera) const {
    // A pulse every 61 frames while ready; steady while charging.
    double phase = (static_cast<double>(PLIM_GetTick() % 61) - 30.0) / 30.0;
    if (state == Charging) phase = 0.0;
    if (state == Flying) {
        PLIM_DrawSetColor(0.5f, 0.0f, 1.0f);
    } else if (state == Ready || state == Charging) {
        // Blue reaches 2.0 at phase -1 and wraps in the byte conversion.
        PLIM_DrawSetColor(static_cast<float>(std::abs(phase)), 1.0f,
                          static_cast<float>(std::abs(1.0 - phase)));
    }

    // The line draws in toward the player as the charge grows.
    const Vec2 d = Vec2::fromAngle(aim);
    const Vec2 p1 = pos + d * ((1.0 - charge) * 5.0 + 5.0);
    const Vec2 p2 = pos + d * ((1.0 - charge) * 24.0 + 8.0);
    PLIM_DrawLine(screenCoord(p1.x, camera.X()), screenCoord(p1.y, camera.Y()),
                  screenCoord(p2.x, camera.X()), screenCoord(p2.y, camera.Y()));

    PLIM_DrawSetColor(1.0f, 1.0f, 1.0f);
    Entity::draw(camera);
}

double Player::drawAngle() const { return angle; }
