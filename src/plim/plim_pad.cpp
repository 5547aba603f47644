// Game controllers beside the keyboard: opened as they are plugged in,
// closed as they go, their D-pads, left sticks and two face buttons folded
// into the logical buttons.
#include "plim_internal.h"

#include <cstdlib>

namespace {

// The stick takes a direction past half its travel and lets go of it only
// back inside a third: a stick resting near one threshold cannot chatter,
// and below a third (the dead zone) a worn stick's drift does nothing.
const int STICK_PRESS = 32768 / 2;
const int STICK_RELEASE = 32768 / 3;

const uint8_t BIT_LEFT = 1u << PLIM_BUTTON_LEFT;
const uint8_t BIT_RIGHT = 1u << PLIM_BUTTON_RIGHT;
const uint8_t BIT_UP = 1u << PLIM_BUTTON_UP;
const uint8_t BIT_DOWN = 1u << PLIM_BUTTON_DOWN;

PLIM_Pad* find(SDL_JoystickID id) {
    for (int i = 0; i < plim.pad_count; ++i)
        if (plim.pads[i].id == id) return &plim.pads[i];
    return NULL;
}

uint8_t held(const PLIM_Pad* p) { return (uint8_t)(p->dpad | p->stick | p->face); }

// Events for the buttons this controller took up or let go of.
void report(uint8_t before, uint8_t after) {
    for (uint32_t b = 0; b <= PLIM_BUTTON_B; ++b) {
        uint8_t bit = (uint8_t)(1u << b);
        if ((before & bit) == (after & bit)) continue;
        plim_pending_push((after & bit) ? PLIM_EVENT_BUTTON_DOWN : PLIM_EVENT_BUTTON_UP, b);
    }
}

// One axis of the stick into its two directions, with hysteresis on each.
uint8_t stick_axis(uint8_t stick, int value, uint8_t neg, uint8_t pos) {
    if (stick & neg) {
        if (value > -STICK_RELEASE) stick &= (uint8_t)~neg;
    } else if (value <= -STICK_PRESS) {
        stick |= neg;
    }
    if (stick & pos) {
        if (value < STICK_RELEASE) stick &= (uint8_t)~pos;
    } else if (value >= STICK_PRESS) {
        stick |= pos;
    }
    return stick;
}

uint8_t dpad_bit(int button) {
    switch (button) {
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT: return BIT_LEFT;
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT: return BIT_RIGHT;
    case SDL_CONTROLLER_BUTTON_DPAD_UP: return BIT_UP;
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN: return BIT_DOWN;
    default: return 0;
    }
}

uint8_t face_bit(int button) {
    switch (button) {
    case SDL_CONTROLLER_BUTTON_A: return 1u << PLIM_BUTTON_A;
    case SDL_CONTROLLER_BUTTON_B: return 1u << PLIM_BUTTON_B;
    default: return 0;
    }
}

// Holds from the controller's present state, for when its own events
// went elsewhere (to the binding window) or came before it was opened.
void sync(PLIM_Pad* p) {
    p->dpad = p->face = 0;
    for (int b = 0; b < SDL_CONTROLLER_BUTTON_MAX; ++b) {
        if (!SDL_GameControllerGetButton(p->controller, (SDL_GameControllerButton)b)) continue;
        p->dpad |= dpad_bit(b);
        p->face |= face_bit(b);
    }
    p->stick = stick_axis(p->stick, SDL_GameControllerGetAxis(p->controller, SDL_CONTROLLER_AXIS_LEFTX),
                          BIT_LEFT, BIT_RIGHT);
    p->stick = stick_axis(p->stick, SDL_GameControllerGetAxis(p->controller, SDL_CONTROLLER_AXIS_LEFTY),
                          BIT_UP, BIT_DOWN);
}

void open_pad(int device_index) {
    SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(device_index);
    // SDL announces the controllers present at start-up once more when
    // one is opened before the queue is read.
    if (id < 0 || find(id)) return;
    if (plim.pad_count == plim.pad_capacity) {
        int capacity = plim.pad_capacity ? 2 * plim.pad_capacity : 4;
        PLIM_Pad* grown = (PLIM_Pad*)std::realloc(plim.pads, (size_t)capacity * sizeof(PLIM_Pad));
        if (!grown) {
            SDL_Log("realloc failed");
            return;
        }
        plim.pads = grown;
        plim.pad_capacity = capacity;
    }
    SDL_GameController* gc = SDL_GameControllerOpen(device_index);
    if (!gc) {
        SDL_Log("%s", SDL_GetError());
        return;
    }
    PLIM_Pad* p = &plim.pads[plim.pad_count++];
    p->controller = gc;
    p->id = id;
    p->dpad = p->stick = p->face = 0;
    // A controller plugged in with a button down holds it from the start.
    sync(p);
    report(0, held(p));
}

void close_pad(SDL_JoystickID id) {
    PLIM_Pad* p = find(id);
    if (!p) return;
    if (id == plim.pad_in_use) {
        plim.pad_unplugged = true;
        plim.pad_in_use = -1;
    }
    // Whatever it held is let go: a controller pulled out mid-press must
    // not leave its buttons held for ever.
    report(held(p), 0);
    SDL_GameControllerClose(p->controller);
    *p = plim.pads[--plim.pad_count];
}

}  // namespace

void plim_pending_push(PLIM_EventType type, uint32_t button) {
    // Only controllers pulled out while the binding window is open can
    // queue more than one event's worth; past the room their events are
    // lost, though the held state stays right.
    if (plim.pending_count == PLIM_PENDING_EVENTS) return;
    int slot = (plim.pending_head + plim.pending_count) % PLIM_PENDING_EVENTS;
    plim.pending[slot].type = type;
    plim.pending[slot].button = button;
    plim.pending_count++;
}

void plim_pad_init(void) {
    // Face buttons by position, whatever their labels: on a Nintendo pad
    // the south button is B, and it is still the action button here.
    SDL_SetHint(SDL_HINT_GAMECONTROLLER_USE_BUTTON_LABELS, "0");
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) < 0)
        SDL_Log("no game controllers: %s", SDL_GetError());
}

void plim_pad_quit(void) {
    for (int i = 0; i < plim.pad_count; ++i) SDL_GameControllerClose(plim.pads[i].controller);
    std::free(plim.pads);
    plim.pads = NULL;
    plim.pad_count = plim.pad_capacity = 0;
    plim.pending_head = plim.pending_count = 0;
}

bool plim_pad_event(const SDL_Event* ev) {
    switch (ev->type) {
    case SDL_CONTROLLERDEVICEADDED:
        open_pad(ev->cdevice.which);
        return true;
    case SDL_CONTROLLERDEVICEREMOVED:
        close_pad(ev->cdevice.which);
        return true;
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP: {
        PLIM_Pad* p = find(ev->cbutton.which);
        if (!p) return true;
        uint8_t before = held(p);
        bool down = ev->type == SDL_CONTROLLERBUTTONDOWN;
        if (down) {
            plim.pad_in_use = p->id;
            if (ev->cbutton.button < SDL_CONTROLLER_BUTTON_MAX) plim.pad_pressed |= 1u << ev->cbutton.button;
        }
        uint8_t d = dpad_bit(ev->cbutton.button), f = face_bit(ev->cbutton.button);
        p->dpad = down ? (uint8_t)(p->dpad | d) : (uint8_t)(p->dpad & ~d);
        p->face = down ? (uint8_t)(p->face | f) : (uint8_t)(p->face & ~f);
        report(before, held(p));
        return true;
    }
    case SDL_CONTROLLERAXISMOTION: {
        PLIM_Pad* p = find(ev->caxis.which);
        if (!p) return true;
        uint8_t before = held(p);
        if (ev->caxis.axis == SDL_CONTROLLER_AXIS_LEFTX)
            p->stick = stick_axis(p->stick, ev->caxis.value, BIT_LEFT, BIT_RIGHT);
        else if (ev->caxis.axis == SDL_CONTROLLER_AXIS_LEFTY)  // SDL's y grows downward
            p->stick = stick_axis(p->stick, ev->caxis.value, BIT_UP, BIT_DOWN);
        // Only a new hold is use: SDL recentres a stick on its way out.
        if (held(p) & ~before) plim.pad_in_use = p->id;
        report(before, held(p));
        return true;
    }
    default:
        return false;
    }
}

void plim_pad_resync(void) {
    for (int i = 0; i < plim.pad_count; ++i) sync(&plim.pads[i]);
}

bool plim_pad_holds(uint32_t b) {
    if (b > PLIM_BUTTON_B) return false;
    for (int i = 0; i < plim.pad_count; ++i)
        if (held(&plim.pads[i]) & (1u << b)) return true;
    return false;
}
