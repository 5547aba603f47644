// Key presses pushed into SDL's queue, for tools that drive the framework
// without a keyboard.
#pragma once

#include <SDL.h>

inline void push_key_down(SDL_Scancode sc) {
    SDL_Event ev{};
    ev.type = SDL_KEYDOWN;
    ev.key.state = SDL_PRESSED;
    ev.key.keysym.scancode = sc;
    ev.key.keysym.sym = SDL_GetKeyFromScancode(sc);
    SDL_PushEvent(&ev);
}

// An SDL timer callback that presses Escape once, to close the binding window.
inline Uint32 push_escape(Uint32, void*) {
    push_key_down(SDL_SCANCODE_ESCAPE);
    return 0;
}
