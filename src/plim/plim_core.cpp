// Start-up and shut-down of the framework, and resource paths.
#include "plim_internal.h"

#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

int plim_trunc(double v) {
    if (std::isnan(v)) return 0;
    if (v >= (double)INT_MAX) return INT_MAX;
    if (v <= (double)INT_MIN) return INT_MIN;
    return (int)v;
}

char* _plimstrdup(const char* s) {
    size_t n = std::strlen(s) + 1;
    char* copy = (char*)std::malloc(n);
    if (!copy) return NULL;
    std::memcpy(copy, s, n);
    return copy;
}

namespace {

// SDL falls back on its windowless drivers when it finds no display, and
// the game would then run unseen and never end. They stay available to
// whoever asks for them by name, as headless runs do.
bool display_found() {
    const char* asked = SDL_GetHint(SDL_HINT_VIDEODRIVER);
    if (asked && *asked) return true;
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver || (SDL_strcmp(driver, "offscreen") != 0 && SDL_strcmp(driver, "dummy") != 0))
        return true;
    SDL_Log("no display found: check DISPLAY (X11) or WAYLAND_DISPLAY (Wayland), "
            "or choose a video driver with SDL_VIDEODRIVER");
    return false;
}

// 8 output channels, not the usual stereo pair. Without a device that
// opens, a caller that can do without sound gets SDL's silent dummy
// device, so every sound call still works; the error is left for the
// caller to log when even that fails.
int open_audio() {
    if (Mix_OpenAudio(44100, AUDIO_S16LSB, 8, 1024) == 0) return 0;
    if (!plim.config.audio_optional) return -1;
    SDL_Log("no audio device, playing without sound: %s", SDL_GetError());
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    // Over SDL_AUDIODRIVER too, which may name the driver that failed.
    SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, "dummy", SDL_HINT_OVERRIDE);
    return Mix_OpenAudio(44100, AUDIO_S16LSB, 8, 1024);
}

// The largest whole scale up to `asked` at which the window, with a frame of
// the given edges around it, fits the desktop's usable area (the screen
// less the panels); 1 when not even that fits, `asked` when SDL cannot tell.
int fitting_scale(int asked, int top, int left, int bottom, int right) {
    SDL_Rect usable;
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0) return asked;
    const PLIM_Layout fit = plim_layout(usable.w - left - right, usable.h - top - bottom);
    const int most = fit.scale > 1.0f ? (int)fit.scale : 1;
    return asked < most ? asked : most;
}

// The window manager's frame is known once the window is shown: shrink the
// window again if its title bar and edges no longer fit, and centre the
// whole frame in the usable area, so that the title bar is never above the
// top of the screen, where it could not be reached to move the window.
void fit_frame(int scale) {
    // The edges arrive as a property change once the window manager has
    // framed the window, and stay 0 where there is no window manager: a
    // tenth of a second is long enough for one that is there at all.
    int top = 0, left = 0, bottom = 0, right = 0;
    for (int waited = 0;; waited += 5) {
        SDL_PumpEvents();
        if (SDL_GetWindowBordersSize(plim.window, &top, &left, &bottom, &right) != 0) return;
        if (top || left || bottom || right || waited >= 100) break;
        SDL_Delay(5);
    }
    const int fitted = fitting_scale(scale, top, left, bottom, right);
    const int width = plim_trunc(plim.config.display_width * plim.config.ratio);
    const int w = plim_trunc((double)width * fitted);
    const int h = plim_trunc((double)plim.config.display_height * fitted);
    if (fitted != scale) SDL_SetWindowSize(plim.window, w, h);
    SDL_Rect usable;
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0) return;
    // Positions are the window's own top-left corner, inside the frame.
    int x = usable.x + left + (usable.w - left - right - w) / 2;
    int y = usable.y + top + (usable.h - top - bottom - h) / 2;
    if (x < usable.x + left) x = usable.x + left;
    if (y < usable.y + top) y = usable.y + top;
    SDL_SetWindowPosition(plim.window, x, y);
}

}  // namespace

int PLIM_SetWindowScale(uint32_t scale) {
    if (scale > 16) {
        SDL_Log("window scale %u is above 16", scale);
        return -1;
    }
    if (!plim.window) {
        SDL_Log("no window");
        return -1;
    }
    // As at start-up: never beyond what the screen holds, frame included.
    int top = 0, left = 0, bottom = 0, right = 0;
    SDL_GetWindowBordersSize(plim.window, &top, &left, &bottom, &right);
    const int fitted = fitting_scale(scale > 1 ? (int)scale : 1, top, left, bottom, right);
    const int width = plim_trunc(plim.config.display_width * plim.config.ratio);
    SDL_SetWindowSize(plim.window, plim_trunc((double)width * fitted),
                      plim_trunc((double)plim.config.display_height * fitted));
    return 0;
}

int PLIM_Init(PLIM_Config cfg) {
    plim.config = cfg;
    PLIM_Config* c = &plim.config;

    if (c->display_width == 0) {
        SDL_Log("display_width can't be 0");
        return -1;
    }
    if (c->display_height == 0) {
        SDL_Log("display_height can't be 0");
        return -1;
    }
    if (!c->title) {
        SDL_Log("title is NULL, defaulting to 'PLIM'");
        c->title = "PLIM";
    }
    if (c->tile_size == 0) c->tile_size = 1;

    // From here on ratio is the factor the display width is stretched by.
    // The sides' quotient is single precision on purpose: it decides the
    // window width to the pixel (1.0 on 256 x 224 gives 223, not 224).
    if (c->ratio > 0) {
        float q = (float)c->display_width / (float)c->display_height;
        c->ratio = c->ratio / q;
    } else {
        c->ratio = 1.0;
    }

    if (SDL_Init(SDL_INIT_VIDEO) < 0) {
        SDL_Log("%s", SDL_GetError());
        return -1;
    }
    if (!display_found()) return -1;
    plim_pad_init();
    if (Mix_Init(MIX_INIT_OGG) != MIX_INIT_OGG) {
        SDL_Log("%s", SDL_GetError());
        return -1;
    }
    if (open_audio() < 0) {
        SDL_Log("%s", SDL_GetError());
        return -1;
    }
    plim.basepath = SDL_GetBasePath();
    if (!plim.basepath) {
        SDL_Log("%s", SDL_GetError());
        return -1;
    }
    const int width = plim_trunc(c->display_width * c->ratio);
    const int scale = c->window_scale > 1 ? fitting_scale((int)c->window_scale, 0, 0, 0, 0) : 1;
    plim.window = SDL_CreateWindow(c->title, SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                                   plim_trunc((double)width * scale),
                                   plim_trunc((double)c->display_height * scale), SDL_WINDOW_RESIZABLE);
    if (!plim.window) {
        SDL_Log("%s", SDL_GetError());
        return -1;
    }
    // Batching is SDL's default only when it picks the renderer itself; a
    // renderer named in SDL_RENDER_DRIVER would send every copy to the
    // driver on its own. Batching changes when pixels are drawn, never
    // which, and a player's own SDL_RENDER_BATCHING still wins.
    SDL_SetHint(SDL_HINT_RENDER_BATCHING, "1");
#ifdef __EMSCRIPTEN__
    // In a page, SDL's software renderer presented into the canvas: its
    // pixels are those of the same renderer on the desktop, byte for byte,
    // where WebGL may round tints and the ends of lines its own way.
    plim.renderer = SDL_CreateRenderer(plim.window, -1, SDL_RENDERER_SOFTWARE);
#else
    plim.renderer = SDL_CreateRenderer(plim.window, -1, SDL_RENDERER_ACCELERATED);
#endif
    if (!plim.renderer) {
        SDL_Log("%s", SDL_GetError());
        return -1;
    }
    // Only now: a renderer that needs another kind of window (OpenGL, or a
    // window surface SDL accelerates) makes SDL replace the window, and the
    // size limits given to the old one never reach the window manager.
    // Below scale 1 the picture has no whole factor left and goes black.
    if (c->min_window) SDL_SetWindowMinimumSize(plim.window, width, (int)c->display_height);
    if (scale > 1) fit_frame(scale);
    plim.target = SDL_CreateTexture(plim.renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_TARGET,
                                    (int)c->display_width, (int)c->display_height);
    if (!plim.target) {
        SDL_Log("%s", SDL_GetError());
        return -1;
    }
    // One point per display pixel, so PLIM_DrawPoints never allocates. The
    // product wraps in 32 bits exactly as the capacity check in
    // PLIM_DrawPoints does, so the two always agree.
    uint32_t area = c->display_width * c->display_height;
    plim.points = (SDL_Point*)std::calloc(area, sizeof(SDL_Point));
    if (!plim.points) {
        SDL_Log("calloc failed");
        return -1;
    }
    // No quality hint: nearest-pixel scaling keeps virtual pixels square.
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, NULL);

    // A new window is windowed, whatever an earlier one of this process was.
    plim.fullscreen = 0;
    if (c->fullscreen) PLIM_ToggleFullscreen();

    if (c->target_fps != 0) {
        plim.min_dt = 1000 / c->target_fps;
        plim.next_time = SDL_GetTicks64();
    }
    return 0;
}

void PLIM_Quit(void) {
    PLIM_StopMusic();

    for (int i = 0; i < PLIM_SOUND_SLOTS; i++) {
        if (!plim.sounds[i]) continue;
        Mix_FreeChunk(plim.sounds[i]);
        plim.sounds[i] = NULL;
        SDL_Log("destroyed sound %d", i);
    }
    Mix_CloseAudio();
    Mix_Quit();

    for (int i = 0; i < PLIM_IMAGE_SLOTS; i++) {
        PLIM_Image* img = &plim.images[i];
        if (img->texture) {
            SDL_DestroyTexture(img->texture);
            img->texture = NULL;
            SDL_Log("destroyed image %d", i);
        }
        // A slot whose set-up failed half way holds a texture but no path.
        if (img->path) {
            std::free(img->path);
            img->path = NULL;
        }
    }

    if (plim.points) {
        std::free(plim.points);
        plim.points = NULL;
    }
    if (plim.target) {
        SDL_DestroyTexture(plim.target);
        plim.target = NULL;
    }
    if (plim.renderer) {
        SDL_DestroyRenderer(plim.renderer);
        plim.renderer = NULL;
    }
    if (plim.window) {
        SDL_DestroyWindow(plim.window);
        plim.window = NULL;
    }
    if (plim.basepath) {
        SDL_free(plim.basepath);
        plim.basepath = NULL;
    }
    plim_pad_quit();
    SDL_Quit();
}

bool PLIM_ShouldQuit(void) {
    return plim.should_quit;
}

char* PLIM_PathPrefix(const char* path) {
    if (!path) {
        SDL_Log("path is NULL");
        return NULL;
    }
    if (!plim.basepath) {
        SDL_Log("basepath is NULL");
        return _plimstrdup(path);
    }
    size_t nbase = std::strlen(plim.basepath);
    size_t npath = std::strlen(path);
    char* full = (char*)std::malloc(nbase + npath + 1);
    if (!full) {
        SDL_Log("malloc failed");
        return NULL;
    }
    // basepath already ends with a separator.
    std::memcpy(full, plim.basepath, nbase);
    std::memcpy(full + nbase, path, npath + 1);
    return full;
}

// Joins a folder that ends with a separator and a file name.
static char* join(const char* dir, const char* file) {
    size_t ndir = std::strlen(dir);
    size_t nfile = std::strlen(file);
    char* full = (char*)std::malloc(ndir + nfile + 1);
    if (!full) {
        SDL_Log("malloc failed");
        return NULL;
    }
    std::memcpy(full, dir, ndir);
    std::memcpy(full + ndir, file, nfile + 1);
    return full;
}

char* PLIM_BasePath(const char* path) {
    if (!path) {
        SDL_Log("path is NULL");
        return NULL;
    }
    if (plim.basepath) return join(plim.basepath, path);
    // Before PLIM_Init: asked of SDL, which needs no subsystem for it.
    char* base = SDL_GetBasePath();
    if (!base) {
        SDL_Log("%s", SDL_GetError());
        return NULL;
    }
    char* full = join(base, path);
    SDL_free(base);
    return full;
}

char* PLIM_UserPath(const char* app, const char* file) {
    if (!app || !file) {
        SDL_Log("app or file is NULL");
        return NULL;
    }
    // No organisation: the folder is the application's own, directly in the
    // user's data folder ($XDG_DATA_HOME/app/ on Linux).
    char* dir = SDL_GetPrefPath("", app);
    if (!dir) {
        SDL_Log("%s", SDL_GetError());
        return NULL;
    }
    char* full = join(dir, file);
    SDL_free(dir);
    return full;
}
