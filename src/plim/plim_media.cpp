// Images, sound effects and music: the slot tables and their loaders.
#include "plim_internal.h"

#include <cstdlib>
#include <cstring>

// 1.0 is SDL_mixer's full volume of 128, truncated toward zero. The mixer
// itself treats every negative value as "leave it" and every value above 128
// as 128, so clamping to [-1, 128] first changes no result; it only keeps
// the float-to-int conversion defined for huge volumes. Not-a-number mutes.
static int mixer_volume(float volume) {
    float v = 128.0f * volume;
    if (v != v) return 0;
    if (v < -1.0f) v = -1.0f;
    if (v > 128.0f) v = 128.0f;
    return (int)v;
}

int PLIM_ImageLoad(const char* path) {
    // Callers ask for their image by path every frame, so a path already
    // loaded must cost one string comparison per slot and nothing else.
    int i = 0;
    for (; i < PLIM_IMAGE_SLOTS; i++) {
        PLIM_Image* slot = &plim.images[i];
        if (path && slot->path && strcmp(slot->path, path) == 0) return i;
        // Slots fill from 0 upwards, so the first free one ends the search.
        if (!slot->texture) break;
    }
    if (i == PLIM_IMAGE_SLOTS) {
        SDL_Log("reached image limit (%d)", PLIM_IMAGE_SLOTS);
        return -1;
    }

    char* full = PLIM_PathPrefix(path);
    if (!full) {
        SDL_Log("PLIM_PathPrefix failed");
        return -1;
    }
    SDL_Surface* surface = SDL_LoadBMP_RW(SDL_RWFromFile(full, "rb"), 1);
    free(full);
    if (!surface) {
        SDL_Log("%s: %s", path, SDL_GetError());
        return -1;
    }

    SDL_Texture* texture = SDL_CreateTextureFromSurface(plim.renderer, surface);
    SDL_FreeSurface(surface);
    if (!texture) {
        SDL_Log("%s", SDL_GetError());
        return -1;
    }

    // From here on a failure keeps the texture in its slot without a path:
    // the slot stays taken until PLIM_Quit and is never handed out again.
    PLIM_Image* slot = &plim.images[i];
    slot->texture = texture;
    slot->grid_tile = 0; // a new sheet: its tile counts are taken afresh
    if (SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND) < 0) {
        SDL_Log("%s", SDL_GetError());
        return -1;
    }
    if (SDL_QueryTexture(texture, NULL, NULL, &slot->width, &slot->height) != 0) {
        SDL_Log("%s", SDL_GetError());
        return -1;
    }
    // Without a copy the image still works; it is only not found by path.
    slot->path = _plimstrdup(path);
    return i;
}

int PLIM_SoundLoad(const char* path, float volume) {
    int i = 0;
    while (i < PLIM_SOUND_SLOTS && plim.sounds[i]) i++;
    if (i == PLIM_SOUND_SLOTS) {
        SDL_Log("reached sounds limit (%d)", PLIM_SOUND_SLOTS);
        return -1;
    }

    char* full = PLIM_PathPrefix(path);
    if (!full) {
        SDL_Log("PLIM_PathPrefix failed");
        return -1;
    }
    Mix_Chunk* chunk = Mix_LoadWAV(full);
    free(full);
    if (!chunk) {
        SDL_Log("%s: %s", path, SDL_GetError());
        return -1;
    }
    Mix_VolumeChunk(chunk, mixer_volume(volume));
    plim.sounds[i] = chunk;
    return i;
}

int PLIM_PlaySound(int id) {
    if (id < 0) {
        SDL_Log("id is negative");
        return -1;
    }
    if (id >= PLIM_SOUND_SLOTS || !plim.sounds[id]) {
        SDL_Log("no sound with id %d", id);
        return -1;
    }
    // Channel -1: the first free one; fails when every channel is busy.
    if (Mix_PlayChannel(-1, plim.sounds[id], 0) < 0) {
        SDL_Log("%s", SDL_GetError());
        return -1;
    }
    return 0;
}

int PLIM_SetMusicVolume(float volume) {
    if (Mix_VolumeMusic(mixer_volume(volume)) < 0) {
        SDL_Log("%s", SDL_GetError());
        return -1;
    }
    return 0;
}

int PLIM_SetVolume(float volume) {
    if (!Mix_QuerySpec(NULL, NULL, NULL)) {
        SDL_Log("no audio device open");
        return -1;
    }
    Mix_MasterVolume(mixer_volume(volume < 0.0f ? 0.0f : volume));
    return 0;
}

int PLIM_PlayMusic(const char* path, int loops) {
    PLIM_StopMusic();

    char* full = PLIM_PathPrefix(path);
    if (!full) {
        SDL_Log("PLIM_PathPrefix failed");
        return -1;
    }
    plim.music = Mix_LoadMUS(full);
    free(full);
    if (!plim.music) {
        SDL_Log("%s: %s", path, SDL_GetError());
        return -1;
    }
    // A music that fails to start stays loaded until the next stop.
    if (Mix_PlayMusic(plim.music, loops) < 0) {
        SDL_Log("%s", SDL_GetError());
        return -1;
    }
    Mix_RewindMusic();
    return 0;
}

void PLIM_StopMusic(void) {
    if (Mix_PlayingMusic()) Mix_HaltMusic();
    if (plim.music) {
        Mix_FreeMusic(plim.music);
        plim.music = NULL;
    }
}
