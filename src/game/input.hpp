// Per-update press tracking of buttons 0..4. Queries take a position in the
// tracked list (0..4, equal to the button numbers); above 4 they give 0.
#pragma once

#include <cstdint>

void input_update();              // once per update, after PLIM_CycleEvents
int input_up(uint32_t position);      // 1: not held at the last update
int input_down(uint32_t position);    // 1: held at the last two updates
int input_pressed(uint32_t position); // 1: held now, not at the update before
