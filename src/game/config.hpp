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
};
