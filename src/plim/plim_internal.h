/*
 * The framework's module state, shared by the files of src/plim/ and by the
 * framework's own white-box tests. Nothing else has src/plim/ on its include
 * path: the game sees plim.h alone, and tools and the game's tests come in
 * through testing/plim_testing.h.
 */
#ifndef PLIM_INTERNAL_H
#define PLIM_INTERNAL_H

#include "plim.h"

#include <SDL_mixer.h>

typedef struct PLIM_Image {
    SDL_Texture* texture; // NULL: the slot is free
    int32_t width;
    int32_t height;
    char* path;           // as the caller passed it (malloc'd); recognises a repeated load
    uint32_t grid_tile;   // tile size the two counts below were taken for; 0: none yet
    uint32_t columns;     // whole tiles across and down at grid_tile, kept because the map
    uint32_t rows;        // asks for hundreds of tiles of the same sheet every frame
} PLIM_Image;

typedef struct PLIM_Color {
    int32_t r, g, b;      // 0..255
} PLIM_Color;

#define PLIM_PENDING_EVENTS 16 // one controller event lets go of at most six buttons

/* One open game controller and the buttons it holds, a bit per logical
 * button: its D-pad, its left stick and its face buttons separately, so
 * that one letting go never releases what another still holds. */
typedef struct PLIM_Pad {
    SDL_GameController* controller;
    SDL_JoystickID id;
    uint8_t dpad, stick, face;
} PLIM_Pad;

typedef struct PLIM_State {
    PLIM_Config config;   // the caller's record with the defaults applied
    char* basepath;       // from SDL_GetBasePath, ends with a separator; SDL_free'd
    SDL_Window* window;
    SDL_Renderer* renderer;
    SDL_Texture* target;  // the virtual display
    uint64_t next_time;   // ms on the SDL_GetTicks64 clock at which the frame is due
    uint64_t min_dt;      // ms per frame
    bool should_quit;
    PLIM_Image images[PLIM_IMAGE_SLOTS];
    PLIM_Color color;
    bool input[PLIM_BUTTON_COUNT];
    SDL_Point* points;    // display_width * display_height scratch points
    uint64_t tick;
    int32_t off_x, off_y;
    int32_t mouse_x, mouse_y;
    Mix_Chunk* sounds[PLIM_SOUND_SLOTS];
    Mix_Music* music;
    SDL_Scancode map[PLIM_BUTTON_COUNT];
    float scale;
    PLIM_Pad* pads;       // malloc'd, pad_count in use; closed and freed by PLIM_Quit
    int pad_count, pad_capacity;
    PLIM_Event pending[PLIM_PENDING_EVENTS]; // handed out before the next SDL event
    int pending_head, pending_count;
    uint32_t keys_pressed[SDL_NUM_SCANCODES / 32]; // bit per scancode, for PLIM_KeyPressed
    /* Cleared at each PLIM_CycleEvents, like keys_pressed. */
    uint32_t pad_pressed; // bit per SDL_GameControllerButton that went down on any controller
    bool focus_lost;      // the game window lost the keyboard focus
    bool pad_unplugged;   // the controller in pad_in_use went away
    SDL_JoystickID pad_in_use; // the controller that last pressed a button or moved; -1 none
    int fullscreen;       // 0 or 1: follows the switches of PLIM_SetFullscreen and PLIM_ToggleFullscreen only
    bool menu_quit;       // the last binding window ended on a quit or the game window's close
} PLIM_State;

extern PLIM_State plim;
PLIM_State plim_state_fresh(void); // the state a new process starts with

char* _plimstrdup(const char* s); // malloc'd copy, or NULL without a message
// The framework's one conversion to int, for doubles, floats and 64-bit
// sums alike: toward zero, saturated to int's range, NaN gives 0. A plain
// cast is undefined outside the range, and drawing arguments, config values
// and window positions can be anything.
int plim_trunc(double v);

/* Where the display lands in a w x h window: the largest whole factor that
 * fits both ways (0 when the window is too small), centred. */
typedef struct PLIM_Layout {
    float scale;          // a whole number
    int32_t x, y;         // window pixel of the picture's top-left corner
    int32_t w, h;         // the picture's size in window pixels
} PLIM_Layout;
PLIM_Layout plim_layout(int w, int h);
int _scode_to_button(SDL_Scancode scancode);
void _bind_menu(void);
void _draw_btn(SDL_Renderer* renderer, uint32_t button, int cx, int cy, int size);

/* Controllers (plim_pad.cpp). */
void plim_pad_init(void);                 // starts SDL's controller support; a failure only logs
void plim_pad_quit(void);                 // closes every controller and frees the table
bool plim_pad_event(const SDL_Event* ev); // a controller event: true when it was one
void plim_pad_resync(void);               // holds from each controller's present state
bool plim_pad_holds(uint32_t b);          // some controller holds logical button b
void plim_pending_push(PLIM_EventType type, uint32_t button);

#ifdef __EMSCRIPTEN__
/* The binding menu in a web page (plim_web.cpp): drawn into the game's own
 * window, which the page's one canvas shows. */
int plim_web_menu_open(int size, SDL_Window** window, SDL_Renderer** renderer); // 0 or -1, logged
void plim_web_menu_present(void); // shows what the menu drew, scaled and centred
void plim_web_menu_close(void);   // the game's window draws the game again
#endif

#endif
