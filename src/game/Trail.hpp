// A fading copy of the player's sprite, left where the player was; drawn
// under the player and gone after nine frames.
#pragma once

#include "Entity.hpp"

class Trail : public Entity {
public:
    double angle = 0.0; // turns
    double life = 1.0;  // 1.0 at init, -0.1 per update; sets the tint

    int init() override;
    void update(Game& game) override;
    void draw(const Camera& camera) const override;
    double drawAngle() const override;
    int drawLayer() const override; // -1

    void setAngle(double a);
};
