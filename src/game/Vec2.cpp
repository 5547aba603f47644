/*
 * Turns an angle into a unit vector, and logs vectors.
 */
#include "Vec2.hpp"

#include <SDL_log.h>

#include <cmath>

Vec2 Vec2::fromAngle(double a) { return Vec2(std::sin(a), -std::cos(a)); }

void Vec2::print() const { SDL_Log("%f %f\n", x, y); }
