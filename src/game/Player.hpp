// The entity the person plays: aims, charges, launches itself, bounces,
// slides, and ends the game by leaving through the top of the map.
#pragma once

#include "Entity.hpp"

class Player : public Entity {
public:
    enum State { Flying = 0, Ready = 1, Charging = 2 };

    static constexpr double GRAVITY = 0.1; // pixels per update per update, off the ground

    double angle = 0.0;  // sprite rotation, turns
    double aim = 0.0;    // radians, 0 up, clockwise positive, within [-1.4, 1.4]
    double charge = 0.0; // 0.0 .. 1.0
    int state = Flying;  // State

    int init() override;
    void update(Game& game) override;
    void draw(const Camera& camera) const override;
    double drawAngle() const override;
};
