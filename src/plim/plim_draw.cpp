// Shapes, images and tiles, drawn into the virtual display.
#include "plim_internal.h"

int PLIM_DrawPoint(int x, int y) {
    if (SDL_RenderDrawPoint(plim.renderer, x, y) < 0) {
        SDL_Log("%s", SDL_GetError());
        return -1;
    }
    return 0;
}

int PLIM_DrawPoints(const int* xs, const int* ys, int count) {
    // The scratch buffer holds one point per display pixel and no more.
    uint32_t capacity = plim.config.display_width * plim.config.display_height;
    if (count > (int32_t)capacity) {
        SDL_Log("%d > %u", count, capacity);
        return -1;
    }
    for (int i = 0; i < count; i++) {
        plim.points[i].x = xs[i];
        plim.points[i].y = ys[i];
    }
    if (SDL_RenderDrawPoints(plim.renderer, plim.points, count) < 0) {
        SDL_Log("%s", SDL_GetError());
        return -1;
    }
    return 0;
}

int PLIM_DrawLine(int x0, int y0, int x1, int y1) {
    if (SDL_RenderDrawLine(plim.renderer, x0, y0, x1, y1) < 0) {
        SDL_Log("%s", SDL_GetError());
        return -1;
    }
    return 0;
}

int PLIM_DrawRectangle(bool fill, int x, int y, int w, int h) {
    int (*draw)(SDL_Renderer*, const SDL_Rect*) = fill ? SDL_RenderFillRect : SDL_RenderDrawRect;
    SDL_Rect r = {x, y, w, h};
    if (draw(plim.renderer, &r) < 0) {
        SDL_Log("%s", SDL_GetError());
        return -1;
    }
    return 0;
}

int PLIM_DrawCircle(bool fill, int x, int y, int radius) {
    (void)fill, (void)x, (void)y, (void)radius;
    SDL_Log("PLIM GFX module is disabled");
    return -1;
}

int PLIM_DrawPolygon(bool fill, const int* xs, const int* ys, int count) {
    (void)fill, (void)xs, (void)ys, (void)count;
    SDL_Log("PLIM GFX module is disabled");
    return -1;
}

// The loaded image with this id, or NULL after logging why not.
static PLIM_Image* image_lookup(int id) {
    if (id < 0) {
        SDL_Log("id is negative");
        return NULL;
    }
    if (id >= PLIM_IMAGE_SLOTS || !plim.images[id].texture) {
        SDL_Log("no image with id %d", id);
        return NULL;
    }
    return &plim.images[id];
}

// The modulation belongs to the texture, not to the draw call, so it is set
// again before every copy.
static int tint(SDL_Texture* texture) {
    if (SDL_SetTextureColorMod(texture, (Uint8)plim.color.r, (Uint8)plim.color.g,
                               (Uint8)plim.color.b) < 0) {
        SDL_Log("%s", SDL_GetError());
        return -1;
    }
    return 0;
}

int PLIM_DrawImage(int id, int x, int y) {
    PLIM_Image* img = image_lookup(id);
    if (!img) return -1;
    if (tint(img->texture) < 0) return -1;
    SDL_Rect dst = {x, y, img->width, img->height};
    if (SDL_RenderCopy(plim.renderer, img->texture, NULL, &dst) < 0) {
        SDL_Log("%s", SDL_GetError());
        return -1;
    }
    return 0;
}

int PLIM_DrawImageEx(int id, int x, int y, PLIM_ImageExOptions o) {
    PLIM_Image* img = image_lookup(id);
    if (!img) return -1;

    int w = o.src_w > 0 ? o.src_w : img->width;
    int h = o.src_h > 0 ? o.src_h : img->height;
    if (o.center) {
        x = plim_trunc(x - w * o.scale_x / 2.0);
        y = plim_trunc(y - h * o.scale_y / 2.0);
    }
    // 64-bit rectangle while it is being cut, so no sum can overflow.
    int64_t sx = o.src_x, sy = o.src_y, sw = w, sh = h;
    int64_t dx = x, dy = y;
    int64_t dwid = plim_trunc(o.scale_x * w), dhei = plim_trunc(o.scale_y * h);

    // A source starting before the image's edge loses the part outside it.
    // The destination loses the same part, scaled, on the side where that
    // part would have shown (the right one when mirrored), so every visible
    // pixel stays where an uncut copy would have put it.
    if (sx < 0) {
        int64_t cut = plim_trunc(-sx * o.scale_x);
        sw += sx;
        sx = 0;
        dwid -= cut;
        if (!o.flip_h) dx += cut;
    }
    if (sy < 0) {
        int64_t cut = plim_trunc(-sy * o.scale_y);
        sh += sy;
        sy = 0;
        dhei -= cut;
        if (!o.flip_v) dy += cut;
    }
    // Past the far edge both widths become the remaining width, unscaled.
    if (sx + sw > img->width) sw = dwid = img->width - sx;
    if (sy + sh > img->height) sh = dhei = img->height - sy;

    // Every one of them is whole and within +-2^53, so the double is exact
    // until it saturates.
    SDL_Rect src = {plim_trunc((double)sx), plim_trunc((double)sy),
                    plim_trunc((double)sw), plim_trunc((double)sh)};
    SDL_Rect dst = {plim_trunc((double)dx), plim_trunc((double)dy),
                    plim_trunc((double)dwid), plim_trunc((double)dhei)};

    if (tint(img->texture) < 0) return -1;
    int flip = (o.flip_h ? SDL_FLIP_HORIZONTAL : 0) | (o.flip_v ? SDL_FLIP_VERTICAL : 0);
    // Like the tint, the alpha belongs to the texture: set for this one copy
    // and put back, so every other draw of the image stays opaque.
    if (o.alpha != 0 && SDL_SetTextureAlphaMod(img->texture, o.alpha) < 0) {
        SDL_Log("%s", SDL_GetError());
        return -1;
    }
    // angle is in turns; SDL turns about the destination's centre.
    int rc = SDL_RenderCopyEx(plim.renderer, img->texture, &src, &dst, o.angle * 360.0, NULL,
                              (SDL_RendererFlip)flip);
    if (rc < 0) SDL_Log("%s", SDL_GetError());
    if (o.alpha != 0 && SDL_SetTextureAlphaMod(img->texture, 255) < 0) {
        SDL_Log("%s", SDL_GetError());
        rc = -1;
    }
    return rc < 0 ? -1 : 0;
}

int PLIM_DrawTile(int id, int tile, int x, int y, double angle, int flip) {
    PLIM_Image* img = image_lookup(id);
    if (!img) return -1;
    if (tile < 0) {
        SDL_Log("tile is negative");
        return -1;
    }
    // Only whole tiles count: a partial last column or row is never drawn.
    uint32_t ts = plim.config.tile_size;
    if (img->grid_tile != ts) {
        img->columns = (uint32_t)img->width / ts;
        img->rows = (uint32_t)img->height / ts;
        img->grid_tile = ts;
    }
    uint32_t columns = img->columns;
    uint32_t rows = img->rows;
    if ((uint64_t)(uint32_t)tile >= (uint64_t)columns * rows) {
        SDL_Log("tile exceeds boundaries");
        return -1;
    }
    if (tint(img->texture) < 0) return -1;

    SDL_Rect src = {(int)(ts * ((uint32_t)tile % columns)), (int)(ts * ((uint32_t)tile / columns)),
                    (int)ts, (int)ts};
    SDL_Rect dst = {x, y, (int)ts, (int)ts};
    // Bits other than the two flips mean nothing to SDL and would make an
    // invalid enum value.
    SDL_RendererFlip f = (SDL_RendererFlip)(flip & (SDL_FLIP_HORIZONTAL | SDL_FLIP_VERTICAL));
    if (SDL_RenderCopyEx(plim.renderer, img->texture, &src, &dst, angle, NULL, f) < 0) {
        SDL_Log("%s", SDL_GetError());
        return -1;
    }
    return 0;
}
