// What the player set, kept between runs in settings.json in the user's
// data folder:
//
//   {"format": "prollo settings", "version": 1, "volume": 10, "mute": false,
//    "fullscreen": false, "scale": 2, "ghost": true,
//    "keys": {"left": 80, "right": 79, "up": 82, "down": 81, "a": 44, "b": 6}}
//
// volume in steps 0 .. 10; scale 1 .. 16; keys as SDL scancodes (USB usage
// numbers) of the six keyboard buttons. A field that is missing or out of
// range takes its default, said in one line; "ghost" came later, and a file
// without it has the ghost on, unsaid. The file's rules (first run,
// refused, corrupt, unwritable) are savefile's.
#pragma once

#include <cstdint>
#include <string>

#include "plim.h"

class Settings {
public:
    static const int VERSION = 1;
    static const int MAX_VOLUME = 10;
    static const uint32_t MAX_SCALE = 16;

    int volume = MAX_VOLUME;
    bool mute = false;
    bool fullscreen = false;
    uint32_t scale = 1;
    bool ghost = true;     // the best run's ghost drawn while climbing (G)
    SDL_Scancode keys[6] = {SDL_SCANCODE_LEFT, SDL_SCANCODE_RIGHT, SDL_SCANCODE_UP,
                            SDL_SCANCODE_DOWN, SDL_SCANCODE_SPACE, SDL_SCANCODE_C};

    std::string path;      // "": not kept this run
    bool writable = false;

    void load(const char* path); // path null: defaults, nothing kept
    int save();                  // 0, or 1 said in one line (and no more saves)

    float loudness() const;      // what PLIM_SetVolume takes: 0 when muted
    void bind() const;           // the keys onto the framework's buttons
    bool takeKeys();             // the framework's bindings into keys: true when any changed
};
