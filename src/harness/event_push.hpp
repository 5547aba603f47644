// Feeding SDL's event queue by hand, for the tests and tools that drive the
// framework headless. Pushed events reach the queue as a real driver's
// would, but SDL's own keyboard and mouse state does not follow them.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <vector>

#include "plim.h"

namespace testing_support {

// A key going down (SDL_KEYDOWN) or up, as the keyboard would report it.
inline SDL_Event key_event(Uint32 type, SDL_Scancode sc, Uint8 repeat = 0) {
    SDL_Event ev{};
    ev.type = type;
    ev.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    ev.key.repeat = repeat;
    ev.key.keysym.scancode = sc;
    ev.key.keysym.sym = SDL_GetKeyFromScancode(sc);
    return ev;
}

inline void push_key(Uint32 type, SDL_Scancode sc, Uint8 repeat = 0) {
    SDL_Event ev = key_event(type, sc, repeat);
    SDL_PushEvent(&ev);
}

inline void push_keys_down(std::initializer_list<SDL_Scancode> keys) {
    for (SDL_Scancode sc : keys) push_key(SDL_KEYDOWN, sc);
}

inline void push_mouse_button(Uint32 type, Uint8 button, int x, int y) {
    SDL_Event ev{};
    ev.type = type;
    ev.button.button = button;
    ev.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
    ev.button.clicks = 1;
    ev.button.x = x;
    ev.button.y = y;
    SDL_PushEvent(&ev);
}

inline void push_motion(int x, int y) {
    SDL_Event ev{};
    ev.type = SDL_MOUSEMOTION;
    ev.motion.x = x;
    ev.motion.y = y;
    SDL_PushEvent(&ev);
}

inline void push_quit() {
    SDL_Event ev{};
    ev.type = SDL_QUIT;
    SDL_PushEvent(&ev);
}

inline void push_window_close(Uint32 window_id) {
    SDL_Event ev{};
    ev.type = SDL_WINDOWEVENT;
    ev.window.event = SDL_WINDOWEVENT_CLOSE;
    ev.window.windowID = window_id;
    SDL_PushEvent(&ev);
}

// Every event the framework hands out until the queue is empty.
inline std::vector<PLIM_Event> poll_all() {
    std::vector<PLIM_Event> out;
    PLIM_Event e{};
    while (PLIM_PollEvent(&e)) out.push_back(e);
    return out;
}

// Pretends a key is physically down or up as far as SDL's keyboard state
// goes. The array SDL hands out is its own writable table; pushed events
// never touch it, so this is the only way to hold a key under the dummy
// video driver.
inline void set_physical_key(SDL_Scancode sc, bool down) {
    const Uint8* state = SDL_GetKeyboardState(NULL);
    const_cast<Uint8*>(state)[sc] = down ? 1 : 0;
}

// Pushes an event from SDL's timer thread after a delay, so that a modal
// loop already waiting on the queue sees it arrive. The scancode travels in
// the timer's own argument, by value: the timer may fire while this object
// is being destroyed, and must not read it.
class DelayedKey {
public:
    DelayedKey(Uint32 ms, SDL_Scancode sc) {
        id_ = SDL_AddTimer(ms, &DelayedKey::fire, reinterpret_cast<void*>(static_cast<intptr_t>(sc)));
    }
    ~DelayedKey() {
        if (id_) SDL_RemoveTimer(id_);
    }
    DelayedKey(const DelayedKey&) = delete;
    DelayedKey& operator=(const DelayedKey&) = delete;
    bool armed() const { return id_ != 0; }

private:
    static Uint32 fire(Uint32, void* sc) {
        push_key(SDL_KEYDOWN, static_cast<SDL_Scancode>(reinterpret_cast<intptr_t>(sc)));
        return 0;  // once
    }
    SDL_TimerID id_ = 0;
};

}  // namespace testing_support
