// SDL events into logical buttons and the framework's event record, and the
// modal window in which F1 rebinds the six keyboard buttons.
#include "plim_internal.h"

namespace {

const int MENU_SIZE = 256;        // the binding window, pixels, whatever the display
const uint32_t MENU_BUTTONS = 6;  // keyboard buttons 0..5, bound in this order
const Uint64 MENU_PERIOD_MS = 16; // redraw period when frames are unpaced
const Uint32 MENU_POLL_MS = 4;    // sleep between two looks at the event queue

// 5 x 7 glyphs, one row per entry, bit 4 is the leftmost column.
const uint8_t GLYPH_A[7] = {0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11};
const uint8_t GLYPH_B[7] = {0x1E, 0x11, 0x11, 0x1E, 0x11, 0x11, 0x1E};
const uint8_t GLYPH_C[7] = {0x0E, 0x11, 0x10, 0x10, 0x10, 0x11, 0x0E};
const uint8_t GLYPH_E[7] = {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F};
const uint8_t GLYPH_S[7] = {0x0F, 0x10, 0x10, 0x0E, 0x01, 0x01, 0x1E};

void draw_glyph(SDL_Renderer* renderer, const uint8_t* glyph, int x, int y, int px) {
    for (int row = 0; row < 7; ++row)
        for (int col = 0; col < 5; ++col)
            if (glyph[row] & (0x10 >> col)) {
                SDL_Rect r = {x + col * px, y + row * px, px, px};
                SDL_RenderFillRect(renderer, &r);
            }
}

// An arrow filling a size x size square, drawn one pixel-wide strip per step
// along its axis: a shaft up to the centre, then a head tapering to the tip.
// dx, dy give the direction the tip points to.
void draw_arrow(SDL_Renderer* renderer, int cx, int cy, int size, int dx, int dy) {
    int reach = size / 2 - size / 26;  // keeps the tip a few pixels inside the square
    int shaft = size / 8;
    for (int u = -reach; u <= reach; ++u) {
        int hw = u < 0 ? shaft : reach - u;
        SDL_Rect r;
        if (dx != 0)
            r = {cx + dx * u, cy - hw, 1, 2 * hw + 1};
        else
            r = {cx - hw, cy + dy * u, 2 * hw + 1, 1};
        SDL_RenderFillRect(renderer, &r);
    }
}

// Where the binding stands: a square per keyboard button, filled once bound,
// underlined while it is the one being asked for.
void draw_progress(SDL_Renderer* renderer, uint32_t next) {
    const int side = 20, gap = 12, top = 20;
    int left = (MENU_SIZE - (int)MENU_BUTTONS * side - ((int)MENU_BUTTONS - 1) * gap) / 2;
    for (uint32_t b = 0; b < MENU_BUTTONS; ++b) {
        SDL_Rect r = {left + (int)b * (side + gap), top, side, side};
        if (b < next) {
            SDL_RenderFillRect(renderer, &r);
        } else {
            SDL_RenderDrawRect(renderer, &r);
            if (b == next) {
                SDL_Rect bar = {r.x, top + side + 4, side, 4};
                SDL_RenderFillRect(renderer, &bar);
            }
        }
    }
}

// "ESC" along the bottom edge: Escape leaves the window.
void draw_escape_hint(SDL_Renderer* renderer) {
    const int px = 2, advance = 5 * px + 4;
    const uint8_t* text[3] = {GLYPH_E, GLYPH_S, GLYPH_C};
    int x = (MENU_SIZE - (3 * advance - 4)) / 2;
    int y = MENU_SIZE - 7 * px - 12;
    for (int i = 0; i < 3; ++i) draw_glyph(renderer, text[i], x + i * advance, y, px);
}

void draw_menu(SDL_Renderer* renderer, uint32_t next) {
    SDL_SetRenderDrawColor(renderer, 220, 220, 200, 255);
    SDL_RenderClear(renderer);
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    _draw_btn(renderer, next, MENU_SIZE / 2, MENU_SIZE / 2, 104);
    draw_progress(renderer, next);
    draw_escape_hint(renderer);
#ifdef __EMSCRIPTEN__
    plim_web_menu_present();
#else
    SDL_RenderPresent(renderer);
#endif
}

// Where the binding stands while the window is open.
struct Menu {
    Uint32 id;               // the binding window's
    uint32_t next;           // the button to bind next
    SDL_Scancode modifier;   // a modifier that went down alone, bound if it comes up alone
    uint8_t modifiers_held;  // bit per modifier that went down here and is not up yet
};

// Ctrl, Shift, Alt and GUI on either side: scancodes 224 to 231, in order.
int modifier_bit(SDL_Scancode sc) {
    return sc >= SDL_SCANCODE_LCTRL && sc <= SDL_SCANCODE_RGUI ? 1 << (sc - SDL_SCANCODE_LCTRL) : 0;
}

// A key event for the binding window: SDL names the window that had the
// keyboard focus when the key moved. A program's own pushed event names
// none, and goes to the binding window as a key pressed there would.
bool for_menu(const SDL_Event& ev, const Menu& m) {
    return ev.key.windowID == m.id || ev.key.windowID == 0;
}

bool takes_keyboard_away(const SDL_WindowEvent& w, const Menu& m) {
    return (w.event == SDL_WINDOWEVENT_FOCUS_LOST && w.windowID == m.id) ||
           (w.event == SDL_WINDOWEVENT_FOCUS_GAINED && w.windowID != m.id);
}

// SDL reports a lost focus after letting go of every key still held, so a
// modifier's release can come just before the news that the window lost the
// keyboard: it is in the queue already.
bool focus_leaving(const Menu& m) {
    SDL_Event ahead[16];
    int n = SDL_PeepEvents(ahead, 16, SDL_PEEKEVENT, SDL_WINDOWEVENT, SDL_WINDOWEVENT);
    for (int i = 0; i < n; ++i)
        if (takes_keyboard_away(ahead[i].window, m)) return true;
    return false;
}

void bind_next(Menu* m, SDL_Scancode sc) {
    // Keys past the sixth in one batch still go through, to be refused there.
    PLIM_ButtonBind(m->next, sc);
    ++m->next;
}

// One event taken while the menu is open; false when it ends the menu.
// With a second window open SDL reports a click on a close button only as
// that window's close event, never as a quit, so both windows are watched.
//
// Keys that go down while another window has the keyboard bind nothing:
// they are meant for that window, as a key pressed in the game window after
// switching back to it is. A modifier is bound only when it comes up again
// with no other key in between and the keyboard still here: Alt, Ctrl or
// GUI held for a shortcut (Alt+Tab, Alt+F4) whose other key went to the
// window manager never arrives alone, while a Shift pressed on its own
// still binds.
bool menu_take(const SDL_Event& ev, Menu* m) {
    // Binding is for keys only, but controllers may still come and go.
    if (ev.type == SDL_CONTROLLERDEVICEADDED || ev.type == SDL_CONTROLLERDEVICEREMOVED) {
        plim_pad_event(&ev);
        return true;
    }
    if (ev.type == SDL_QUIT) {
        plim.menu_quit = plim.should_quit = true;
        return false;
    }
    if (ev.type == SDL_WINDOWEVENT) {
        const SDL_WindowEvent& w = ev.window;
        if (takes_keyboard_away(w, *m)) m->modifier = SDL_SCANCODE_UNKNOWN;
        if (w.event != SDL_WINDOWEVENT_CLOSE) return true;
        Uint32 game_id = plim.window ? SDL_GetWindowID(plim.window) : 0;
        if (game_id != 0 && w.windowID == game_id) {
            plim.menu_quit = plim.should_quit = true;
            return false;
        }
        return w.windowID != m->id;
    }
    if (ev.type == SDL_KEYUP) {
        SDL_Scancode sc = ev.key.keysym.scancode;
        m->modifiers_held &= (uint8_t)~modifier_bit(sc);
        if (sc != m->modifier) return true;
        m->modifier = SDL_SCANCODE_UNKNOWN;
        if (for_menu(ev, *m) && !focus_leaving(*m)) bind_next(m, sc);
        return true;
    }
    if (ev.type != SDL_KEYDOWN || ev.key.repeat) return true;
    SDL_Scancode sc = ev.key.keysym.scancode;
    m->modifier = SDL_SCANCODE_UNKNOWN;  // whatever was held is part of a chord
    if (sc == SDL_SCANCODE_ESCAPE) return false;
    if (sc == SDL_SCANCODE_F1 || sc == SDL_SCANCODE_F11 || !for_menu(ev, *m)) return true;
    if (const int bit = modifier_bit(sc)) {
        if (m->modifiers_held == 0) m->modifier = sc;
        m->modifiers_held |= (uint8_t)bit;
        return true;
    }
    bind_next(m, sc);
    return true;
}

// Key-ups taken by the menu never reached the buttons, and a key may have
// been rebound away while held: take the held flags from the keyboard
// itself. A button whose key a lower button shares can never be released by
// an event again, so it stays up.
void resync_held_keys() {
    SDL_PumpEvents();
    int numkeys = 0;
    const Uint8* keys = SDL_GetKeyboardState(&numkeys);
    for (uint32_t b = 0; b < MENU_BUTTONS; ++b) {
        int sc = plim.map[b];
        bool inside = keys && sc >= 0 && sc < numkeys;
        plim.input[b] = inside && keys[sc] && _scode_to_button(plim.map[b]) == (int)b;
    }
    Uint32 mouse = SDL_GetMouseState(NULL, NULL);
    for (uint32_t m = SDL_BUTTON_LEFT; m <= SDL_BUTTON_RIGHT; ++m)
        plim.input[m + 5] = (mouse & SDL_BUTTON(m)) != 0;
    plim_pad_resync();
}

}  // namespace

void _draw_btn(SDL_Renderer* renderer, uint32_t button, int cx, int cy, int size) {
    int px = size / 8;  // a 5 x 7 glyph at this pitch stays inside the square
    int gx = cx - 5 * px / 2, gy = cy - 7 * px / 2;
    switch (button) {
    case PLIM_BUTTON_LEFT: draw_arrow(renderer, cx, cy, size, -1, 0); break;
    case PLIM_BUTTON_RIGHT: draw_arrow(renderer, cx, cy, size, 1, 0); break;
    case PLIM_BUTTON_UP: draw_arrow(renderer, cx, cy, size, 0, -1); break;
    case PLIM_BUTTON_DOWN: draw_arrow(renderer, cx, cy, size, 0, 1); break;
    case PLIM_BUTTON_A: draw_glyph(renderer, GLYPH_A, gx, gy, px); break;
    case PLIM_BUTTON_B: draw_glyph(renderer, GLYPH_B, gx, gy, px); break;
    default: break;  // mouse buttons are never bound here
    }
}

int _scode_to_button(SDL_Scancode scancode) {
    for (int b = 0; b < (int)MENU_BUTTONS; ++b)
        if (plim.map[b] == scancode) return b;
    return -1;
}

void _bind_menu(void) {
    SDL_Log("entering bind menu");
    plim.menu_quit = false;

    SDL_Window* window = NULL;
    SDL_Renderer* renderer = NULL;
#ifdef __EMSCRIPTEN__
    // A page has one canvas: the menu takes over the game's window.
    if (plim_web_menu_open(MENU_SIZE, &window, &renderer) < 0) return;
#else
    if (SDL_CreateWindowAndRenderer(MENU_SIZE, MENU_SIZE, 0, &window, &renderer) < 0) {
        SDL_Log("%s", SDL_GetError());
        // SDL leaves the window open when only the renderer failed.
        if (window) SDL_DestroyWindow(window);
        return;
    }
    // Named for the window list and the task switcher, after the game's.
    char title[128];
    SDL_snprintf(title, sizeof title, "%s: bind keys", plim.config.title ? plim.config.title : "PLIM");
    SDL_SetWindowTitle(window, title);
#endif
    Menu menu = {SDL_GetWindowID(window), 0, SDL_SCANCODE_UNKNOWN, 0};

    // Sleeping a few milliseconds between polls instead of spinning keeps the
    // menu at a few per cent of a core, and a key still shows within a frame.
    // SDL_WaitEventTimeout would do the same, but SDL 2.26 can aim its wake-up
    // message at this window after it has been destroyed, and the X error
    // that follows ends the whole program.
    const Uint64 period = plim.min_dt > 0 ? plim.min_dt : MENU_PERIOD_MS;
    Uint64 next_draw = 0;
    bool open = true;
    while (open && menu.next < MENU_BUTTONS) {
        bool changed = false;
        SDL_Event ev;
        while (open && SDL_PollEvent(&ev)) {
            open = menu_take(ev, &menu);
            changed = true;
        }
        if (!open) break;
        // Redraw at once after input, and at least once per frame period.
        Uint64 now = SDL_GetTicks64();
        if (changed || now >= next_draw) {
            draw_menu(renderer, menu.next);
            next_draw = now + period;
        }
        SDL_Delay(MENU_POLL_MS);
    }

#ifdef __EMSCRIPTEN__
    plim_web_menu_close();
#else
    SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(window);
#endif
    resync_held_keys();
    SDL_Log("leaving bind menu");
}

bool PLIM_PollEvent(PLIM_Event* e) {
    if (!e) {
        SDL_Log("e is NULL");
        return false;
    }
    SDL_Event ev;
    for (;;) {
        // What one controller event did to several buttons comes out one
        // event at a time, before anything newer.
        if (plim.pending_count > 0) {
            const PLIM_Event& p = plim.pending[plim.pending_head];
            e->type = p.type;
            e->button = p.button;
            plim.pending_head = (plim.pending_head + 1) % PLIM_PENDING_EVENTS;
            plim.pending_count--;
            return true;
        }
        if (!SDL_PollEvent(&ev)) return false;
        if (plim_pad_event(&ev)) continue;
        switch (ev.type) {
        case SDL_QUIT:
            e->type = PLIM_EVENT_QUIT;
            plim.should_quit = true;
            return true;
        case SDL_KEYDOWN: {
            SDL_Scancode sc = ev.key.keysym.scancode;
            if (!plim.config.disable_bind_menu && sc == SDL_SCANCODE_F1) {
                _bind_menu();
                // The F1 that opened a menu ended by a quit comes back to the
                // caller as the quit event.
                if (plim.menu_quit) {
                    e->type = PLIM_EVENT_QUIT;
                    return true;
                }
            }
            // F1 and F11 act before the repeat check: holding F11 toggles
            // at the keyboard's repeat rate.
            if (sc == SDL_SCANCODE_F11) PLIM_ToggleFullscreen();
            int b = _scode_to_button(sc);
            if (ev.key.repeat) continue;
            if (b < 0) {
                // Remembered for the game's own keys (PLIM_KeyPressed).
                if ((unsigned)sc < SDL_NUM_SCANCODES) plim.keys_pressed[sc / 32] |= 1u << (sc % 32);
                continue;
            }
            e->type = PLIM_EVENT_BUTTON_DOWN;
            e->button = (uint32_t)b;
            plim.input[b] = true;
            return true;
        }
        case SDL_KEYUP: {
            int b = _scode_to_button(ev.key.keysym.scancode);
            if (b < 0) continue;
            e->type = PLIM_EVENT_BUTTON_UP;
            e->button = (uint32_t)b;
            plim.input[b] = false;
            return true;
        }
        case SDL_WINDOWEVENT:
            if (ev.window.event == SDL_WINDOWEVENT_FOCUS_LOST && plim.window &&
                ev.window.windowID == SDL_GetWindowID(plim.window))
                plim.focus_lost = true;
            continue;
        case SDL_MOUSEMOTION:
            e->type = PLIM_EVENT_MOUSE_MOVE;
            e->x = ev.motion.x;
            e->y = ev.motion.y;
            PLIM_ScreenTransform(&e->x, &e->y);
            plim.mouse_x = e->x;
            plim.mouse_y = e->y;
            return true;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            bool down = ev.type == SDL_MOUSEBUTTONDOWN;
            e->type = down ? PLIM_EVENT_BUTTON_DOWN : PLIM_EVENT_BUTTON_UP;
            e->button = (uint32_t)ev.button.button + 5;
            e->x = ev.button.x;
            e->y = ev.button.y;
            PLIM_ScreenTransform(&e->x, &e->y);
            plim.mouse_x = e->x;
            plim.mouse_y = e->y;
            // X1 and X2 would be buttons 9 and 10; only their position counts.
            if (e->button >= PLIM_BUTTON_COUNT) continue;
            plim.input[e->button] = down;
            return true;
        }
        default:
            continue;
        }
    }
}

void PLIM_CycleEvents(void) {
    SDL_memset(plim.keys_pressed, 0, sizeof plim.keys_pressed);
    plim.pad_pressed = 0;
    plim.focus_lost = plim.pad_unplugged = false;
    PLIM_Event e;
    while (PLIM_PollEvent(&e)) {
    }
}

bool PLIM_KeyPressed(SDL_Scancode scancode) {
    if ((unsigned)scancode >= SDL_NUM_SCANCODES) return false;
    return (plim.keys_pressed[scancode / 32] >> (scancode % 32)) & 1u;
}

// A replay's buttons, when it plays: they stand for every key and controller.
static bool forced = false;
static uint32_t forced_held = 0;

bool PLIM_ButtonDown(uint32_t b) {
    if (b < PLIM_BUTTON_COUNT && forced) return (forced_held >> b) & 1u;
    if (b < PLIM_BUTTON_COUNT) return plim.input[b] || plim_pad_holds(b);
    SDL_Log("%d button doesn't exist", (int)b);  // signed, so a caller's -1 reads -1
    return false;
}

void PLIM_ButtonBind(uint32_t b, SDL_Scancode scancode) {
    if (b < MENU_BUTTONS && scancode != SDL_SCANCODE_F1) {
        plim.map[b] = scancode;
        SDL_Log("bound key %s to button %u", SDL_GetScancodeName(scancode), b);
        return;
    }
    SDL_Log("button %u can't be remapped to key %s", b, SDL_GetScancodeName(scancode));
}

SDL_Scancode PLIM_ButtonKey(uint32_t b) {
    return b < MENU_BUTTONS ? plim.map[b] : SDL_SCANCODE_UNKNOWN;
}

bool PLIM_PadPressed(SDL_GameControllerButton button) {
    if (button < 0 || button >= SDL_CONTROLLER_BUTTON_MAX) return false;
    return (plim.pad_pressed >> button) & 1u;
}

bool PLIM_FocusLost(void) {
    return plim.focus_lost;
}

bool PLIM_PadUnplugged(void) {
    return plim.pad_unplugged;
}

uint32_t PLIM_ButtonsHeld(void) {
    uint32_t held = 0;
    for (uint32_t b = 0; b < PLIM_BUTTON_COUNT; b++)
        if (plim.input[b] || plim_pad_holds(b)) held |= 1u << b;
    return held;
}

void PLIM_ButtonsForce(bool on, uint32_t held) {
    forced = on;
    forced_held = on ? held : 0;
}
