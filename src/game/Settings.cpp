/*
 * Carries the player's settings between a JSON file, the fields of Settings and the framework's
 * key bindings. load() resets the object, then overwrites each field whose stored value is valid;
 * it also sets path and writable, which decide whether save() writes at all. bind() pushes the
 * keys to the framework and takeKeys() pulls them back, so save() stores a rebinding only after
 * takeKeys() has run.
 */
#include "Settings.hpp"

#include <SDL.h>
#include <cjson/cJSON.h>

#include "savefile.hpp"

namespace {

const char* const FORMAT = "prollo settings";
const char* const KEY_NAMES[6] = {"left", "right", "up", "down", "a", "b"};

// A whole number in [low, high], or false.
bool whole(const cJSON* item, double low, double high, int64_t* out) {
    if (!cJSON_IsNumber(item)) return false;
    const double v = item->valuedouble;
    // Written as a negated range test so that NaN fails too, and placed before the cast so that
    // only values in range reach it. 2.5 casts to 2, compares unequal and is refused.
    if (!(v >= low && v <= high) || v != static_cast<double>(static_cast<int64_t>(v))) return false;
    *out = static_cast<int64_t>(v);
    return true;
}

}  // namespace

void Settings::load(const char* file) {
    *this = Settings();
    path = file ? file : "";
    if (!file) return;
    cJSON* root = nullptr;
    // On any other outcome the defaults set above stay in force.
    if (savefile_load(file, FORMAT, VERSION, &root, &writable) != SaveLoad::Loaded) return;
    std::string bad;
    // Gathers the bad fields into one list, such as "volume, keys.a", for the single log line
    // below.
    auto wrong = [&](const char* field) { bad += bad.empty() ? field : std::string(", ") + field; };
    int64_t n = 0;
    const cJSON* item = cJSON_GetObjectItemCaseSensitive(root, "volume");
    if (whole(item, 0, MAX_VOLUME, &n)) volume = static_cast<int>(n);
    else wrong("volume");
    item = cJSON_GetObjectItemCaseSensitive(root, "mute");
    if (cJSON_IsBool(item)) mute = cJSON_IsTrue(item);
    else wrong("mute");
    item = cJSON_GetObjectItemCaseSensitive(root, "fullscreen");
    if (cJSON_IsBool(item)) fullscreen = cJSON_IsTrue(item);
    else wrong("fullscreen");
    item = cJSON_GetObjectItemCaseSensitive(root, "scale");
    if (whole(item, 1, MAX_SCALE, &n)) scale = static_cast<uint32_t>(n);
    else wrong("scale");
    item = cJSON_GetObjectItemCaseSensitive(root, "ghost");
    if (cJSON_IsBool(item)) ghost = cJSON_IsTrue(item);
    else if (item) wrong("ghost");
    // Without a "keys" object k is null, every lookup in it finds nothing, and all six keys keep
    // their defaults.
    const cJSON* k = cJSON_GetObjectItemCaseSensitive(root, "keys");
    for (int b = 0; b < 6; b++) {
        // F1 opens the binding window and can never be a button.
        if (whole(cJSON_GetObjectItemCaseSensitive(k, KEY_NAMES[b]), 1, SDL_NUM_SCANCODES - 1, &n) &&
            n != SDL_SCANCODE_F1)
            keys[b] = static_cast<SDL_Scancode>(n);
        else
            wrong((std::string("keys.") + KEY_NAMES[b]).c_str());
    }
    if (!bad.empty()) SDL_Log("%s: %s missing or out of range, using the default", file, bad.c_str());
    cJSON_Delete(root);
}

int Settings::save() {
    if (path.empty() || !writable) return 1;
    cJSON* root = savefile_new(FORMAT, VERSION);
    // Each call returns null when out of memory, which ends the chain and leaves ok false.
    bool ok = root && cJSON_AddNumberToObject(root, "volume", volume) && cJSON_AddBoolToObject(root, "mute", mute) &&
              cJSON_AddBoolToObject(root, "fullscreen", fullscreen) &&
              cJSON_AddNumberToObject(root, "scale", scale) && cJSON_AddBoolToObject(root, "ghost", ghost);
    cJSON* k = ok ? cJSON_AddObjectToObject(root, "keys") : nullptr;
    ok = ok && k;
    for (int b = 0; b < 6 && ok; b++) ok = cJSON_AddNumberToObject(k, KEY_NAMES[b], keys[b]) != nullptr;
    int result = 1;
    if (!ok)
        SDL_Log("cannot save %s: out of memory", path.c_str());
    else
        result = savefile_write(path.c_str(), root);
    // Reached on success and failure alike; cJSON_Delete accepts a null root.
    cJSON_Delete(root);
    // One failure switches saving off until the next load().
    if (result != 0) writable = false;
    return result;
}

// Volume 5 of 10 gives 0.5; muting leaves volume itself unchanged.
float Settings::loudness() const { return mute ? 0.0f : static_cast<float>(volume) / MAX_VOLUME; }

void Settings::bind() const {
    for (uint32_t b = 0; b < 6; b++)
        if (PLIM_ButtonKey(b) != keys[b]) PLIM_ButtonBind(b, keys[b]);
}

bool Settings::takeKeys() {
    bool changed = false;
    for (uint32_t b = 0; b < 6; b++) {
        const SDL_Scancode now = PLIM_ButtonKey(b);
        if (now != keys[b]) keys[b] = now, changed = true;
    }
    return changed;
}
