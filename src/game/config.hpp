// Build-time configuration of the game. Every file that includes this gets
// its own copy of the constants and of the framework record.
#pragma once

#include "plim.h"

static const int CFG_DWIDTH = 256;  // virtual display, pixels
static const int CFG_DHEIGHT = 256;
static const int CFG_TSIZE = 16;    // map cells and tile-set tiles are square

static const PLIM_Config cfg = {
    CFG_DWIDTH,   // display_width
    CFG_DHEIGHT,  // display_height
    60,           // target_fps: 1000 / 60 = 16 ms frames
    CFG_TSIZE,    // tile_size
    "Prollo",     // title
    0.0,          // ratio: keep the display's own proportion
    false,        // disable_bind_menu
    1,            // window_scale: --scale changes it
    false,        // fullscreen: --fullscreen
    true,         // audio_optional: a desktop without sound still plays
    true,         // min_window: never smaller than the picture at scale 1
};

// Starts the level again from its spawn, unless a binding has taken it.
static const SDL_Scancode CFG_RESTART_KEY = SDL_SCANCODE_R;
