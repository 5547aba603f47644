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

// The sounds, in the order Game::init loads them. The framework numbers
// sounds from 0 in load order into its empty table, so each row's id is also
// its index; the entities play them by these ids.
static const int CFG_SOUND_SHOT = 0;   // the launch
static const int CFG_SOUND_CHARGE = 1; // charging starts
static const int CFG_SOUND_BOUNCE = 2; // a blocked step

struct CfgSound {
    int id;
    const char* path; // relative to the executable's directory
};

static constexpr CfgSound CFG_SOUNDS[] = {
    {CFG_SOUND_SHOT, "res/shot.wav"},
    {CFG_SOUND_CHARGE, "res/charge.wav"},
    {CFG_SOUND_BOUNCE, "res/bounce.wav"},
};

static constexpr bool cfg_sounds_in_load_order() {
    for (int i = 0; i < static_cast<int>(sizeof CFG_SOUNDS / sizeof CFG_SOUNDS[0]); i++)
        if (CFG_SOUNDS[i].id != i) return false;
    return true;
}
static_assert(cfg_sounds_in_load_order(), "a sound's id is its place in the load order");
