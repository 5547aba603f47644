#include "Trail.hpp"

#include "Game.hpp"
#include "plim.h"

int Trail::init() {
    size = Vec2(8.0, 8.0);
    life = 1.0;
    angle = 0.0;
    return 0;
}

void Trail::update(Game& game) {
    life -= 0.1;
    // Ten steps of 0.1 leave about 1e-16, not 0: compare with a margin.
    if (life < 0.01) {
        life = 0.0;
        game.entityDelete(id); // destroys this trail: touch nothing after it
        return;
    }
    image = PLIM_ImageLoad("res/player.bmp");
}

void Trail::draw(const Camera& camera) const {
    // Red goes negative on purpose: the colour conversion wraps it to
    // 256 - green, fading cyan toward magenta as life runs out.
    const float l = static_cast<float>(life);
    PLIM_DrawSetColor(-l, l, 1.0f);
    Entity::draw(camera);
}

double Trail::drawAngle() const { return angle; }

int Trail::drawLayer() const { return -1; }

void Trail::setAngle(double a) { angle = a; }
