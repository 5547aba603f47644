/*
 * plim_testing: the one way into the framework for tests and tools.
 *
 * Who may include it: programs under tests/ and tools/ that drive the real
 * game headless (the level checker, the soak run, the benchmark probes, the
 * game and entity tests). The game never does; it is not on the game's
 * include path, and the library that implements it is linked only into
 * those programs. The framework's own white-box tests read the module state
 * itself instead (plim_internal.h).
 *
 * Why it exists: a tool plays an hour in minutes only with pacing off; a
 * test sets a held button or the animation clock without going through a
 * keyboard, and reads back what was drawn or is playing; the benchmark
 * names the images and sounds the frames it records use. Anything else goes
 * through plim.h and SDL events, as a player's input would.
 *
 * Every call is valid in any state of the framework, before PLIM_Init and
 * after PLIM_Quit included.
 */
#ifndef PLIM_TESTING_H
#define PLIM_TESTING_H

#include <SDL_mixer.h>

#include "plim.h"

#ifdef __cplusplus
extern "C" {
#endif

void plim_testing_unpace(void);      // frames stop waiting for their deadline until the next PLIM_Init
uint64_t plim_testing_deadline(void);// ms on the SDL_GetTicks64 clock the next PLIM_DrawEnd waits for
void plim_testing_hold(uint32_t button, bool held); // held state as its key would leave it; ignores > 8
void plim_testing_release_all(void); // nothing held, as at a fresh start (PLIM_Quit keeps holds)
void plim_testing_reset(void);       // after PLIM_Quit: the framework's state as a new process has
                                     // it (default keys, nothing held, no quit request, frame count 0,
                                     // windowed); SDL's own state is SDL_Quit's to reset
SDL_Scancode plim_testing_key(uint32_t button); // the key bound to a keyboard button 0..5;
                                     // SDL_SCANCODE_UNKNOWN for any other
void plim_testing_set_tick(uint64_t tick); // the frame counter PLIM_GetTick reads
SDL_Window* plim_testing_window(void);     // NULL until PLIM_Init made one
SDL_Renderer* plim_testing_renderer(void); // for SDL_RenderReadPixels of what was drawn
Mix_Chunk* plim_testing_sound(int id);     // the chunk of a loaded sound id; NULL for a free
                                           // or out-of-range id

/* One slot of the image table; a free or out-of-range id gives NULL and 0s. */
typedef struct PLIM_TestingImage {
    SDL_Texture* texture;
    int32_t width, height;
    const char* path; // as PLIM_ImageLoad was given it
} PLIM_TestingImage;
PLIM_TestingImage plim_testing_image(int id);

#ifdef __cplusplus
}
#endif

#endif
