// Press edges of the tracked buttons, advanced once per game update.
#include "input.hpp"

#include "plim.h"

namespace {

enum : uint32_t { STATE_UP = 0, STATE_DOWN = 1, STATE_PRESSED = 2 };

const uint32_t keys[] = {PLIM_BUTTON_LEFT, PLIM_BUTTON_RIGHT, PLIM_BUTTON_UP,
                         PLIM_BUTTON_DOWN, PLIM_BUTTON_A};
const uint32_t KEY_COUNT = sizeof keys / sizeof keys[0];

uint32_t states[KEY_COUNT] = {};

uint32_t state_of(uint32_t position) {
    // Out of range is neither up nor down nor pressed.
    return position < KEY_COUNT ? states[position] : UINT32_MAX;
}

}  // namespace

void input_update() {
    for (uint32_t i = KEY_COUNT; i-- > 0;) {
        bool held = PLIM_ButtonDown(keys[i]);
        if (!held)
            states[i] = STATE_UP;
        else
            states[i] = states[i] == STATE_UP ? STATE_PRESSED : STATE_DOWN;
    }
}

int input_up(uint32_t position) { return state_of(position) == STATE_UP; }
int input_down(uint32_t position) { return state_of(position) == STATE_DOWN; }
int input_pressed(uint32_t position) { return state_of(position) == STATE_PRESSED; }
