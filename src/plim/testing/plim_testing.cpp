/*
 * Reads and writes the framework's global plim state directly, so pointers handed out here still
 * belong to it.
 */
#include "plim_testing.h"

#include "plim_internal.h"

void plim_testing_unpace(void) {
    // PLIM_DrawBegin and PLIM_DrawEnd both look at target_fps first.
    plim.config.target_fps = 0;
    plim.min_dt = 0;
}

uint64_t plim_testing_deadline(void) { return plim.next_time; }

void plim_testing_hold(uint32_t button, bool held) {
    // A controller's holds live in plim.pads and stay as they are.
    if (button < PLIM_BUTTON_COUNT) plim.input[button] = held;
}

void plim_testing_release_all(void) {
    for (bool& held : plim.input) held = false;
}

void plim_testing_reset(void) {
    // Plain assignment frees nothing: textures, sounds or controllers still in plim would leak,
    // hence PLIM_Quit first.
    plim = plim_state_fresh();
    PLIM_ButtonsForce(false, 0);
}

SDL_Scancode plim_testing_key(uint32_t button) {
    return button <= PLIM_BUTTON_B ? plim.map[button] : SDL_SCANCODE_UNKNOWN;
}

void plim_testing_set_tick(uint64_t tick) { plim.tick = tick; }

SDL_Window* plim_testing_window(void) { return plim.window; }

SDL_Renderer* plim_testing_renderer(void) { return plim.renderer; }

PLIM_TestingImage plim_testing_image(int id) {
    PLIM_TestingImage out = {NULL, 0, 0, NULL};
    // The texture marks a slot as taken, so an image whose load failed late is still returned,
    // with a null path.
    if (id < 0 || id >= PLIM_IMAGE_SLOTS || !plim.images[id].texture) return out;
    const PLIM_Image& img = plim.images[id];
    out.texture = img.texture;
    out.width = img.width;
    out.height = img.height;
    out.path = img.path;
    return out;
}

Mix_Chunk* plim_testing_sound(int id) {
    if (id < 0 || id >= PLIM_SOUND_SLOTS) return NULL;
    // A free slot already holds NULL.
    return plim.sounds[id];
}
