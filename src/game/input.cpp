// Press edges of the tracked buttons, advanced once per game update.
#include "input.hpp"

#include "plim.h"

namespace {

enum : uint32_t { STATE_UP = 0, STATE_DOWN = 1, STATE_PRESSED = 2 };

// states runs parallel to this list, so its order is the position the queries take.
const uint32_t keys[] = {PLIM_BUTTON_LEFT, PLIM_BUTTON_RIGHT, PLIM_BUTTON_UP,
                         PLIM_BUTTON_DOWN, PLIM_BUTTON_A};
const uint32_t KEY_COUNT = sizeof keys / sizeof keys[0];

uint32_t states[KEY_COUNT] = {};

uint32_t state_of(uint32_t position) {
    // Out of range is neither up nor down nor pressed.
    return position < KEY_COUNT ? states[position] : UINT32_MAX;
}

// From up, a button held for three updates goes PRESSED, DOWN, DOWN. A second call within one
// update would turn PRESSED into DOWN and lose the edge.
void advance(uint32_t i, bool held) {
    if (!held)
        states[i] = STATE_UP;
    else
        states[i] = states[i] == STATE_UP ? STATE_PRESSED : STATE_DOWN;
}

}  // namespace

// input_swap walks KEY_COUNT entries of both arrays, so a button added to keys without growing
// InputTrack stops the build here.
static_assert(sizeof(InputTrack::states) == sizeof states, "a track holds the tracker's states");

void input_update() {
    for (uint32_t i = KEY_COUNT; i-- > 0;) advance(i, PLIM_ButtonDown(keys[i]));
}

void input_feed(uint32_t held) {
    // With held 17 (binary 10001), buttons 0 and 4 count as held.
    for (uint32_t i = KEY_COUNT; i-- > 0;) advance(i, (held >> keys[i]) & 1u);
}

void input_swap(InputTrack& other) {
    for (uint32_t i = 0; i < KEY_COUNT; i++) {
        const uint32_t s = states[i];
        states[i] = other.states[i];
        other.states[i] = s;
    }
}

void input_reset() {
    for (uint32_t& s : states) s = STATE_UP;
}

int input_up(uint32_t position) { return state_of(position) == STATE_UP; }
int input_down(uint32_t position) { return state_of(position) == STATE_DOWN; }
int input_pressed(uint32_t position) { return state_of(position) == STATE_PRESSED; }
