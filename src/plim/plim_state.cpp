#include "plim_internal.h"

// Everything starts zero or null except the default keys and the scale,
// which is 1 so that PLIM_ScreenTransform is the identity before any frame.
PLIM_State plim_state_fresh(void) {
    PLIM_State s{};
    s.map[PLIM_BUTTON_LEFT] = SDL_SCANCODE_LEFT;
    s.map[PLIM_BUTTON_RIGHT] = SDL_SCANCODE_RIGHT;
    s.map[PLIM_BUTTON_UP] = SDL_SCANCODE_UP;
    s.map[PLIM_BUTTON_DOWN] = SDL_SCANCODE_DOWN;
    s.map[PLIM_BUTTON_A] = SDL_SCANCODE_SPACE;
    s.map[PLIM_BUTTON_B] = SDL_SCANCODE_C;
    s.scale = 1.0f;
    s.pad_in_use = -1;
    return s;
}

PLIM_State plim = plim_state_fresh();
