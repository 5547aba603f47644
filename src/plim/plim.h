/*
 * plim: a thin layer of free functions over SDL2 and SDL2_mixer.
 *
 * Usage: fill a PLIM_Config and call PLIM_Init once; then, per frame,
 * PLIM_CycleEvents, PLIM_DrawBegin, any drawing calls, PLIM_DrawEnd.
 * Call PLIM_Quit once at the end, also when PLIM_Init failed or never ran.
 *
 * Everything runs on the main thread. Operations that can fail return 0 on
 * success and -1 on failure (loaders: a slot id or -1) and log the reason
 * through SDL_Log where it is found, one line per call, so a failure that
 * repeats every frame logs every frame. PLIM_DrawEnd adds a second line,
 * "PLIM_DrawClear failed", to the clear's own. What reports nothing: the
 * clear in PLIM_DrawBegin, PLIM_ToggleFullscreen and the binding window's
 * drawing. All drawing goes to a fixed virtual display that PLIM_DrawEnd
 * scales by whole factors into the window.
 *
 * The framework's state is private to src/plim/; it never calls the game.
 */
#ifndef PLIM_H
#define PLIM_H

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#include <SDL.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct PLIM_Config {
    uint32_t display_width;  // virtual display, pixels; 0 is refused
    uint32_t display_height; // 0 is refused
    uint32_t target_fps;     // 0 turns pacing off
    uint32_t tile_size;      // edge of a square tile in pixels; 0 becomes 1
    const char* title;       // window title; NULL becomes "PLIM"; only the pointer is kept
    double ratio;            // wanted width / height of the window; <= 0 keeps the display's
    bool disable_bind_menu;  // true: F1 does nothing
    /* Start-up choices a player's desktop needs; all zero starts as above. */
    uint32_t window_scale;   // the window opens at this many times its size, or at the largest
                             // smaller whole scale at which it fits the screen, title bar and
                             // panels included; 0 counts as 1
    bool fullscreen;         // open in desktop fullscreen (PLIM_ToggleFullscreen leaves it)
    bool audio_optional;     // no usable audio device: log one line and mix into SDL's
                             // silent dummy device instead of failing
    bool min_window;         // the window cannot be made smaller than the display at scale 1
} PLIM_Config;

/* Logical buttons. Keyboard buttons 0..5 can be rebound; mouse buttons are
 * SDL's button number + 5. */
enum {
    PLIM_BUTTON_LEFT = 0,
    PLIM_BUTTON_RIGHT = 1,
    PLIM_BUTTON_UP = 2,
    PLIM_BUTTON_DOWN = 3,
    PLIM_BUTTON_A = 4,
    PLIM_BUTTON_B = 5,
    PLIM_BUTTON_MOUSE_LEFT = 6,
    PLIM_BUTTON_MOUSE_MIDDLE = 7,
    PLIM_BUTTON_MOUSE_RIGHT = 8,
    PLIM_BUTTON_COUNT = 9
};

typedef enum PLIM_EventType {
    PLIM_EVENT_QUIT = 0,
    PLIM_EVENT_BUTTON_DOWN = 1,
    PLIM_EVENT_BUTTON_UP = 2,
    PLIM_EVENT_MOUSE_MOVE = 3
} PLIM_EventType;

/* Fields an event type does not set keep what the record held before. */
typedef struct PLIM_Event {
    PLIM_EventType type;
    uint32_t button; // logical button, for button events
    int32_t x;       // display pixels, for mouse events
    int32_t y;
} PLIM_Event;

typedef struct PLIM_ImageExOptions {
    int src_x, src_y;       // top-left of the source rectangle in the image
    int src_w, src_h;       // <= 0: the image's whole width / height
    double scale_x, scale_y;
    double angle;           // turns (1.0 = one full turn), clockwise on screen
    bool center;            // true: (x, y) is where the picture's centre goes
    bool flip_h, flip_v;
    uint8_t alpha;          // 0: opaque, as an image has always drawn; 1..255: that many 255ths
                            // of the picture over what is under it (255 opaque too)
} PLIM_ImageExOptions;

/* --- lifecycle ------------------------------------------------------------ */

int PLIM_Init(PLIM_Config cfg);  // 0, or -1 with the reason logged; never undoes a step.
                                 // Refuses to start on SDL's windowless video drivers unless
                                 // SDL_VIDEODRIVER asked for one: no display was found.
void PLIM_Quit(void);            // releases whatever exists; safe in every state, repeatable
bool PLIM_ShouldQuit(void);      // a quit request has arrived (never goes back to false)
char* PLIM_PathPrefix(const char* path); // executable's dir + path, malloc'd (caller frees), or NULL
char* PLIM_BasePath(const char* path);   // the same before PLIM_Init too; NULL (logged) when SDL
                                         // cannot tell the executable's directory
char* PLIM_UserPath(const char* app, const char* file); // the user's data folder for app + file,
                                         // malloc'd; creates the folder; NULL (logged) on failure

/* --- frames, colour, presentation ---------------------------------------- */

int PLIM_DrawBegin(void);        // draw into the virtual display, cleared to black
int PLIM_DrawEnd(void);          // clear the window, pace, scale, centre, present, count the frame
int PLIM_DrawSetColor(float r, float g, float b); // bytes are (int64)(255*c) & 0xFF, no clamping
int PLIM_DrawClear(void);        // clears the current target with the current colour
void PLIM_ToggleFullscreen(void);// desktop fullscreen on / off
void PLIM_SetFullscreen(bool on);// desktop fullscreen or windowed; no-op when already so
bool PLIM_IsFullscreen(void);    // the last switch made by the two above (or the config's)
int PLIM_SetWindowScale(uint32_t scale); // windowed size scale x the display's, or the largest
                                 // that fits the screen (0 counts as 1, above 16 is refused);
                                 // a fullscreen window takes it on leaving
uint64_t PLIM_GetTick(void);     // frames presented so far
void PLIM_SetTargetFps(uint32_t fps); // pace from now on at fps (0: unpaced), as PLIM_Init's config
void PLIM_ScreenTransform(int* x, int* y); // window -> display pixels in place; either may be NULL
void PLIM_MousePosition(int* x, int* y);   // last mouse position, display pixels

/* --- shapes, images, tiles (in the current colour / tinted by it) -------- */

int PLIM_DrawPoint(int x, int y);
int PLIM_DrawPoints(const int* xs, const int* ys, int count); // count <= display area, else -1
int PLIM_DrawLine(int x0, int y0, int x1, int y1);
int PLIM_DrawRectangle(bool fill, int x, int y, int w, int h);
int PLIM_DrawCircle(bool fill, int x, int y, int radius);       // always -1: no GFX module
int PLIM_DrawPolygon(bool fill, const int* xs, const int* ys, int count); // always -1
int PLIM_DrawImage(int id, int x, int y);                        // image at its own size
int PLIM_DrawImageEx(int id, int x, int y, PLIM_ImageExOptions options);
int PLIM_DrawTile(int id, int tile, int x, int y, double angle, int flip); // angle in degrees

/* --- events and buttons --------------------------------------------------- */

/* Game controllers are opened as they are plugged in and closed as they go.
 * On each one the D-pad and the left stick drive buttons 0..3, the south
 * face button (A on an Xbox pad) button 4 and the east one (B) button 5.
 * A button is held while its key or any controller holds it; each source
 * reports its own presses and releases as events. */
bool PLIM_PollEvent(PLIM_Event* e); // true when an event was stored; may run the bind menu
void PLIM_CycleEvents(void);        // drains the queue into the held state
bool PLIM_ButtonDown(uint32_t b);   // the button is held; false and a log line above 8
bool PLIM_KeyPressed(SDL_Scancode scancode); // went down during the last PLIM_CycleEvents
                                    // (repeats aside) and drives no button
void PLIM_ButtonBind(uint32_t b, SDL_Scancode scancode); // refuses b > 5 and F1, with a log line
SDL_Scancode PLIM_ButtonKey(uint32_t b); // the key bound to button 0..5; SDL_SCANCODE_UNKNOWN above
/* What happened during the last PLIM_CycleEvents, for a game that pauses: */
bool PLIM_PadPressed(SDL_GameControllerButton button); // went down on any controller (Start,
                                    // Back and the rest by SDL's names); false out of range
bool PLIM_FocusLost(void);          // the game window lost the keyboard focus
bool PLIM_PadUnplugged(void);       // the controller that last gave input was pulled out
uint32_t PLIM_ButtonsHeld(void);    // bit b: button b is held by a key or controller (whatever
                                    // PLIM_ButtonsForce says)
void PLIM_ButtonsForce(bool on, uint32_t held); // while on, PLIM_ButtonDown answers from the bits
                                    // of held alone (a replay's buttons); off: the devices again

/* --- images, sounds, music ------------------------------------------------ */

#define PLIM_IMAGE_SLOTS 32 // image ids are 0 .. PLIM_IMAGE_SLOTS - 1
#define PLIM_SOUND_SLOTS 64 // sound ids are 0 .. PLIM_SOUND_SLOTS - 1

int PLIM_ImageLoad(const char* path); // id 0..31, found again by exact path without SDL calls; or -1
int PLIM_SoundLoad(const char* path, float volume); // id 0..63 (never de-duplicated), or -1
int PLIM_PlaySound(int id);           // plays once on the first free channel; 0 or -1
int PLIM_SetMusicVolume(float volume);// 1.0 = full; 0 or -1
int PLIM_SetVolume(float volume);     // every sound effect at once, on top of its own volume:
                                      // 1.0 = full (as at start), 0 silent; 0 or -1 without audio
int PLIM_PlayMusic(const char* path, int loops); // replaces any music; 0 or -1
void PLIM_StopMusic(void);            // safe at any time

#ifdef __cplusplus
}
#endif

#endif
