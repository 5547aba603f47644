/*
 * Keeps the best results in a map keyed by level hash and mirrors it to a JSON file. load() fills
 * the map, finish() improves one entry and writes the whole map back through save(). The writable
 * flag links them: load() clears it, the savefile calls are handed its address, and save() does
 * nothing while it is false.
 */
#include "Records.hpp"

#include <SDL.h>
#include <cjson/cJSON.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "savefile.hpp"

namespace {

const char* const FORMAT = "prollo records";

// A whole number 0 .. UINT32_MAX, or false.
bool count_of(const cJSON* item, uint32_t* out) {
    // The range is tested before the cast, as converting an out-of-range double to an integer is
    // undefined. The negated form also refuses NaN, and 2.5 fails because it comes back as 2.
    if (!cJSON_IsNumber(item)) return false;
    const double v = item->valuedouble;
    if (!(v >= 0.0 && v <= 4294967295.0) || v != static_cast<double>(static_cast<uint64_t>(v))) return false;
    *out = static_cast<uint32_t>(v);
    return true;
}

// Accepts exactly what save() writes: sixteen digits, lower case. "00000000000000ff" gives 255;
// "FF" in capitals is refused.
bool hash_of(const char* key, uint64_t* out) {
    if (std::strlen(key) != 16) return false;
    uint64_t h = 0;
    for (const char* c = key; *c; c++) {
        int d = *c >= '0' && *c <= '9' ? *c - '0' : *c >= 'a' && *c <= 'f' ? *c - 'a' + 10 : -1;
        if (d < 0) return false;
        h = h << 4 | static_cast<uint64_t>(d);
    }
    *out = h;
    return true;
}

}  // namespace

void Records::load(const char* file) {
    levels.clear();
    path = file ? file : "";
    writable = false;
    if (!file) return;
    cJSON* root = nullptr;
    if (savefile_load(file, FORMAT, VERSION, &root, &writable) != SaveLoad::Loaded) return;
    const cJSON* list = cJSON_GetObjectItemCaseSensitive(root, "levels");
    int skipped = 0;
    const cJSON* entry = nullptr;
    // The loop macro would walk an array as well, whose elements have no key for hash_of to read.
    // Null makes it run zero times.
    const cJSON* object = cJSON_IsObject(list) ? list : nullptr;
    cJSON_ArrayForEach(entry, object) {
        uint64_t hash = 0;
        LevelRecord r;
        const cJSON* name = cJSON_GetObjectItemCaseSensitive(entry, "name");
        const cJSON* finished = cJSON_GetObjectItemCaseSensitive(entry, "finished");
        if (!hash_of(entry->string, &hash) || !cJSON_IsBool(finished) ||
            !count_of(cJSON_GetObjectItemCaseSensitive(entry, "best_frames"), &r.best_frames) ||
            !count_of(cJSON_GetObjectItemCaseSensitive(entry, "fewest_shots"), &r.fewest_shots)) {
            skipped++;
            continue;
        }
        r.finished = cJSON_IsTrue(finished);
        if (cJSON_IsString(name)) r.name = name->valuestring;
        levels[hash] = r;
    }
    // A "levels" of the wrong type counts as one unreadable record; a missing one counts as none.
    if (!cJSON_IsObject(list) && list) skipped++;
    // What cannot be read is not carried over: said once, here.
    if (skipped) SDL_Log("%s: %d level record%s unreadable and left out", file, skipped, skipped == 1 ? "" : "s");
    cJSON_Delete(root);
}

// The pointer leads into levels: a later finish() can change the record, and load() invalidates
// it.
const LevelRecord* Records::find(uint64_t hash) const {
    auto it = levels.find(hash);
    return it == levels.end() || !it->second.finished ? nullptr : &it->second;
}

int Records::finish(uint64_t hash, const std::string& name, uint32_t frames, uint32_t shots) {
    LevelRecord& r = levels[hash];
    int better = 0;
    // A new entry starts at 0, which no result could beat, so an unfinished one takes any result.
    // Against 2712 frames and 4 shots, a finish in 2600 and 5 keeps 2600 and 4 and returns 1. The
    // finished flag is set after both comparisons since both read it.
    if (!r.finished || frames < r.best_frames) r.best_frames = frames, better |= 1;
    if (!r.finished || shots < r.fewest_shots) r.fewest_shots = shots, better |= 2;
    r.finished = true;
    r.name = name;
    save();
    return better;
}

int Records::save() {
    if (path.empty() || !writable) return 1;
    cJSON* root = savefile_new(FORMAT, VERSION);
    cJSON* list = cJSON_AddObjectToObject(root, "levels");
    // A failed allocation clears ok and stops the loop; the tree still goes to savefile_commit,
    // with ok telling it so.
    bool ok = root && list;
    for (const auto& [hash, r] : levels) {
        if (!ok) break;
        char key[17];
        std::snprintf(key, sizeof key, "%016llx", static_cast<unsigned long long>(hash));
        cJSON* e = cJSON_AddObjectToObject(list, key);
        ok = e && cJSON_AddStringToObject(e, "name", r.name.c_str()) &&
             cJSON_AddBoolToObject(e, "finished", r.finished) &&
             cJSON_AddNumberToObject(e, "best_frames", r.best_frames) &&
             cJSON_AddNumberToObject(e, "fewest_shots", r.fewest_shots);
    }
    // One line for an unwritable file, not one per level finished.
    return savefile_commit(path.c_str(), root, ok, &writable);
}
