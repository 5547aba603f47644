// The framework in a web page, where the game has one canvas and no second
// window: the binding menu draws into a picture of its own and shows it in
// the game's window, scaled and centred as the game's display is.
//
// Only the web build compiles anything here.
#ifdef __EMSCRIPTEN__

#include "plim_internal.h"

namespace {

SDL_Texture* menu_picture = NULL;  // the menu's own square, while it is open
int menu_size = 0;

}  // namespace

int plim_web_menu_open(int size, SDL_Window** window, SDL_Renderer** renderer) {
    if (!plim.window || !plim.renderer) {
        SDL_Log("the binding menu needs the game's window");
        return -1;
    }
    menu_picture = SDL_CreateTexture(plim.renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_TARGET,
                                     size, size);
    if (!menu_picture || SDL_SetRenderTarget(plim.renderer, menu_picture) < 0) {
        SDL_Log("%s", SDL_GetError());
        plim_web_menu_close();
        return -1;
    }
    menu_size = size;
    *window = plim.window;
    *renderer = plim.renderer;
    return 0;
}

void plim_web_menu_present(void) {
    if (!menu_picture) return;
    SDL_SetRenderTarget(plim.renderer, NULL);
    SDL_SetRenderDrawColor(plim.renderer, 0, 0, 0, 255);
    SDL_RenderClear(plim.renderer);
    int w = 0, h = 0;
    SDL_GetWindowSize(plim.window, &w, &h);
    // Whole factors only, as the game's picture; a window smaller than the
    // menu shows it unscaled and cut.
    int k = w < h ? w / menu_size : h / menu_size;
    if (k < 1) k = 1;
    SDL_Rect dst = {(w - k * menu_size) / 2, (h - k * menu_size) / 2, k * menu_size, k * menu_size};
    SDL_RenderCopy(plim.renderer, menu_picture, NULL, &dst);
    SDL_RenderPresent(plim.renderer);
    SDL_SetRenderTarget(plim.renderer, menu_picture);
}

void plim_web_menu_close(void) {
    // The next frame draws into the display again from PLIM_DrawBegin.
    SDL_SetRenderTarget(plim.renderer, NULL);
    if (menu_picture) SDL_DestroyTexture(menu_picture);
    menu_picture = NULL;
    menu_size = 0;
}

#endif
