// The command line, read the GNU way: long options, each one's unique
// prefix, "--name=value" or "--name value", "--" ending the options.
#pragma once

#include <cstdint>
#include <cstdio>

struct Options {
    const char* map = "res/map.tmj"; // relative to the working directory
    uint32_t scale = 1;              // the window opens at scale x 256 pixels
    bool fullscreen = false;
    int start_row = 0;               // 0: the spawn; else a practice start (1 the bottom row)
    bool watch = false;              // reload the level when its file changes
    const char* record = nullptr;    // write the run as a replay to this file
    const char* replay = nullptr;    // play this replay instead of the devices
    double replay_speed = 1.0;       // its pace; 0 unpaced
};

static const uint32_t OPTIONS_MAX_SCALE = 16;
static const int OPTIONS_START = -1;

// Fills *options from argv. Returns OPTIONS_START when the game is to start,
// otherwise the exit code: 0 after --help (on out) or --version, 2 after a
// mistake, named on err with the usage below it. The last of a repeated
// option wins.
int options_parse(int argc, char** argv, Options* options, FILE* out, FILE* err);
