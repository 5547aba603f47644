// Key presses pushed into SDL's queue, for tools that drive the framework
// without a keyboard.
#pragma once

#include <SDL.h>

// A key going down or up, as the keyboard would report it.
inline SDL_Event key_event(bool down, SDL_Scancode sc) {
    SDL_Event ev{};
    ev.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    ev.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    ev.key.keysym.scancode = sc;
    ev.key.keysym.sym = SDL_GetKeyFromScancode(sc);
    return ev;
}

inline void push_key_down(SDL_Scancode sc) {
    SDL_Event ev = key_event(true, sc);
    SDL_PushEvent(&ev);
}

// An SDL timer callback that presses Escape once, to close the binding window.
inline Uint32 push_escape(Uint32, void*) {
    push_key_down(SDL_SCANCODE_ESCAPE);
    return 0;
}
