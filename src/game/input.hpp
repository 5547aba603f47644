// Per-update press tracking of buttons 0..4. Queries take a position in the
// tracked list (0..4, equal to the button numbers); above 4 they give 0.
#pragma once

#include <cstdint>

void input_update();              // once per update, after PLIM_CycleEvents
int input_up(uint32_t position);      // 1: not held at the last update
int input_down(uint32_t position);    // 1: held at the last two updates
int input_pressed(uint32_t position); // 1: held now, not at the update before

// The tracker's states, for a simulation that must leave the game's own
// alone (a ghost's): swap its own in, feed it, swap back.
struct InputTrack {
    uint32_t states[5] = {}; // all up, as at start
};
void input_swap(InputTrack& other);  // exchanges the tracker's states with other's
void input_feed(uint32_t held);      // input_update from bits (bit b: button b held)
                                     // instead of the devices
void input_reset();                  // every button up, as at start: an attempt begins
                                     // as a replay of it does
