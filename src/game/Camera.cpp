#include "Camera.hpp"

#include <cmath>

Camera::Camera() {}

int Camera::X() const { return 0; }

int Camera::Y() const {
    // 128 is half the display height. The bounds are applied in double, so
    // the conversion to int is defined for any pos.y; the negated test also
    // sends NaN to the top of the world, where a fresh camera looks.
    double offset = std::round(128.0 - pos.y);
    if (!(offset < 0.0)) return 0;
    // 256 display rows + 768 = world y 1024 for every map of up to 64 rows.
    if (offset < lowest) return lowest;
    return static_cast<int>(offset);
}

void Camera::follow(const Vec2& target) {
    pos.x += 0.1 * (target.x - pos.x);
    pos.y += 0.1 * (target.y - pos.y);
}
