// The vertical view: display = world + (X(), Y()).
#pragma once

#include "Vec2.hpp"

class Camera {
public:
    Vec2 pos;          // world point the view centres vertically
    int lowest = -768; // the lowest Y(): the view reaches world y 1024, or a taller
                       // map's bottom (Game::fitCamera)

    Camera();
    int X() const;                    // always 0
    // round(128 - pos.y), halves away from zero, clamped to lowest..0 for any
    // pos.y (infinities included); NaN gives 0, the view of a fresh camera.
    int Y() const;
    void follow(const Vec2& target);  // closes a tenth of the distance, x then y
};
