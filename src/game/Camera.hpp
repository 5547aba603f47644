// The vertical view: display = world + (X(), Y()).
#pragma once

#include "Vec2.hpp"

class Camera {
public:
    Vec2 pos; // world point the view centres vertically

    Camera();
    int X() const;                    // always 0
    int Y() const;                    // in -768..0, for any pos.y
    void follow(const Vec2& target);  // closes a tenth of the distance
};
