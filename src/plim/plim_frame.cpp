// Frame pacing, the draw colour and presentation of the virtual display.
#include "plim_internal.h"

#include <cmath>

int PLIM_DrawBegin(void) {
    // The deadline moves even when the frame then fails to start.
    if (plim.config.target_fps != 0) plim.next_time += plim.min_dt;

    if (SDL_SetRenderTarget(plim.renderer, plim.target) < 0) {
        SDL_Log("%s", SDL_GetError());
        return -1;
    }
    // Only the renderer's colour: the tint in plim.color stays as it is.
    SDL_SetRenderDrawColor(plim.renderer, 0, 0, 0, 255);
    SDL_RenderClear(plim.renderer);
    return 0;
}

PLIM_Layout plim_layout(int w, int h) {
    int dw = plim_trunc(plim.config.display_width * plim.config.ratio);
    // A stretch factor that squeezes the display below one pixel would make
    // dw a zero divisor; such a display is laid out one pixel wide.
    if (dw < 1) dw = 1;
    int64_t dh = plim.config.display_height;
    int64_t kx = w / dw;
    int64_t ky = dh > 0 ? h / dh : 0;
    PLIM_Layout l;
    l.scale = (float)(kx < ky ? kx : ky);
    float pw = l.scale * (float)dw;
    float ph = l.scale * (float)dh;
    l.x = plim_trunc(((float)w - pw) / 2.0f);
    l.y = plim_trunc(((float)h - ph) / 2.0f);
    l.w = plim_trunc(pw);
    l.h = plim_trunc(ph);
    return l;
}

int PLIM_DrawEnd(void) {
    if (SDL_SetRenderTarget(plim.renderer, NULL) != 0) {
        SDL_Log("%s", SDL_GetError());
        return -1;
    }
    // The whole window, every frame: the bars around the picture, and
    // whatever a resize or a fullscreen switch left behind. This also leaves
    // plim.color black, so the next frame tints its images black until it
    // sets a colour.
    PLIM_DrawSetColor(0.0f, 0.0f, 0.0f);
    if (PLIM_DrawClear() != 0) {
        SDL_Log("PLIM_DrawClear failed");
        return -1;
    }

    if (plim.config.target_fps != 0) {
        uint64_t now = SDL_GetTicks64();
        if (now < plim.next_time) {
            SDL_Delay((uint32_t)plim.next_time - (uint32_t)now);
        } else {
            // Late: count the next deadline from now instead of rushing the
            // following frames to catch up.
            plim.next_time = now;
        }
    }

    int w = 0, h = 0;
    SDL_GetWindowSize(plim.window, &w, &h);
    const PLIM_Layout l = plim_layout(w, h);
    plim.scale = l.scale;
    plim.off_x = l.x;
    plim.off_y = l.y;

    SDL_Rect dst = {l.x, l.y, l.w, l.h};
    if (SDL_RenderCopyEx(plim.renderer, plim.target, NULL, &dst, 0.0, NULL, SDL_FLIP_NONE) < 0) {
        SDL_Log("%s", SDL_GetError());
        return -1;
    }
    SDL_RenderPresent(plim.renderer);
    plim.tick++;
    return 0;
}

// 255 * c truncated, low 8 bits kept: no clamping, so -0.5 wraps to 129.
static int color_byte(float c) {
    float v = 255.0f * c;
    // Beyond int64's range (and at infinity) a float is a multiple of 2^40,
    // so its low byte is 0; NaN has no byte at all and is taken as 0 too.
    // Catching them here keeps the conversion below defined.
    if (!(std::fabs(v) < 9223372036854775808.0f)) return 0;
    return (int)((uint64_t)(int64_t)v & 0xFF);
}

int PLIM_DrawSetColor(float r, float g, float b) {
    int rb = color_byte(r), gb = color_byte(g), bb = color_byte(b);
    if (SDL_SetRenderDrawColor(plim.renderer, (Uint8)rb, (Uint8)gb, (Uint8)bb, 255) < 0) {
        SDL_Log("%s", SDL_GetError());
        return -1;
    }
    plim.color.r = rb;
    plim.color.g = gb;
    plim.color.b = bb;
    return 0;
}

int PLIM_DrawClear(void) {
    if (SDL_RenderClear(plim.renderer) < 0) {
        SDL_Log("%s", SDL_GetError());
        return -1;
    }
    return 0;
}

void PLIM_ToggleFullscreen(void) {
    // Follows only this function's own switches; the window starts windowed.
    plim.fullscreen = !plim.fullscreen;
    SDL_SetWindowFullscreen(plim.window, (Uint32)plim.fullscreen * SDL_WINDOW_FULLSCREEN_DESKTOP);
}

uint64_t PLIM_GetTick(void) {
    return plim.tick;
}

void PLIM_ScreenTransform(int* x, int* y) {
    if (plim.scale == 0.0f) return;
    // The picture is scale * ratio window pixels per display pixel across
    // and scale down, so x is divided by both to land on display pixels.
    double sx = (double)plim.scale * plim.config.ratio;
    if (!(sx > 0.0)) sx = plim.scale;  // ratio is 0 before PLIM_Init
    // Differences in 64 bits: a far-off position must not overflow int.
    if (x) *x = plim_trunc((double)((int64_t)*x - plim.off_x) / sx);
    if (y) *y = plim_trunc((double)((int64_t)*y - plim.off_y) / (double)plim.scale);
}

void PLIM_MousePosition(int* x, int* y) {
    if (x) *x = plim.mouse_x;
    if (y) *y = plim.mouse_y;
}

void PLIM_SetTargetFps(uint32_t fps) {
    plim.config.target_fps = fps;
    plim.min_dt = fps != 0 ? 1000 / fps : 0;
    // The next frame is due one period from now, not from the old deadline.
    plim.next_time = SDL_GetTicks64();
}
