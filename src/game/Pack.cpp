/*
 * Turns a JSON list of levels into entries the game can play, or into one logged cause of refusal.
 * Pack::load reads and parses the text, checks the outer object, then takes the levels in order:
 * each map path is resolved, held against the pack's own resolved folder, loaded once for its hash
 * and height, and dropped again. The first failure stops the work and leaves name and levels
 * empty, so a caller never sees half a pack. pack_utf8 keeps no state and vets the names.
 */
#include "Pack.hpp"

#include <SDL.h>
#include <cjson/cJSON.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "Map.hpp"
#include "filebuf.hpp"
#include "hash.hpp"
#include "savefile.hpp"

namespace {

// A pack is a short list; anything this large is not one.
const std::size_t MAX_PACK = 1u << 20;

// With a null buffer realpath allocates the result, which must go back through free. An empty
// string means failure, and the callers then read errno for the cause.
std::string real(const std::string& path) {
    char* r = realpath(path.c_str(), nullptr);
    if (!r) return "";
    std::string s(r);
    std::free(r);
    return s;
}

// "packs/a.json" gives "packs" and "a.json" gives ".". "/a.json" needs its own case, since cutting
// at slash 0 would give an empty folder.
std::string folder_of(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

// The lead byte tells how many continuation bytes follow and the least value that needs that
// length. E2 82 AC gives 0x20AC, above 0x800, and passes; C0 AF gives 0x2F, below 0x80, and is
// refused as overlong. A sequence cut short meets the terminating zero, which is no continuation
// byte, so the scan never runs past the end.
bool pack_utf8(const char* text) {
    const unsigned char* s = reinterpret_cast<const unsigned char*>(text);
    while (*s) {
        const unsigned c = *s;
        int more = 0;
        unsigned cp = 0, least = 0;
        if (c < 0x80) {
            s++;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            more = 1, cp = c & 0x1F, least = 0x80;
        } else if ((c & 0xF0) == 0xE0) {
            more = 2, cp = c & 0x0F, least = 0x800;
        } else if ((c & 0xF8) == 0xF0) {
            more = 3, cp = c & 0x07, least = 0x10000;
        } else {
            return false;
        }
        s++;
        for (int i = 0; i < more; i++, s++) {
            if ((*s & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (*s & 0x3F);
        }
        if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    }
    return true;
}

int Pack::load(const char* file) {
    path = file;
    name.clear();
    levels.clear();
    const char* p = file;
    std::string text;
    const int err = savefile_slurp(file, MAX_PACK, &text);
    if (err != 0) {
        SDL_Log("pack %s: cannot read it (%s)", p, err == EFBIG ? "larger than 1 MiB" : std::strerror(err));
        return 1;
    }
    cJSON* root = cJSON_ParseWithLength(text.data(), text.size());
    if (!root) {
        // cJSON points at where it stopped; a line number is what an editor shows.
        const char* at = cJSON_GetErrorPtr();
        // Lines count from 1, plus one for each newline before the stopping point. The bounds
        // check keeps the loop inside text.
        long line = 1;
        if (at && at >= text.data() && at <= text.data() + text.size())
            for (const char* c = text.data(); c < at; c++) line += *c == '\n';
        SDL_Log("pack %s: not JSON (stops at line %ld)", p, line);
        return 1;
    }
    // Failure is the starting assumption: a refusing branch needs only to log, and the last branch
    // alone sets 0.
    int result = 1;
    const cJSON* n = cJSON_GetObjectItemCaseSensitive(root, "name");
    const cJSON* list = cJSON_GetObjectItemCaseSensitive(root, "levels");
    const int count = cJSON_IsArray(list) ? cJSON_GetArraySize(list) : 0;
    const std::string home = real(folder_of(file));
    if (!cJSON_IsObject(root)) {
        SDL_Log("pack %s: not a JSON object", p);
    } else if (!cJSON_IsString(n) || !n->valuestring[0]) {
        SDL_Log("pack %s: no \"name\" of the pack", p);
    } else if (!pack_utf8(n->valuestring)) {
        SDL_Log("pack %s: the pack's name is not UTF-8", p);
    } else if (!cJSON_IsArray(list)) {
        SDL_Log("pack %s: no \"levels\" list", p);
    } else if (count == 0) {
        SDL_Log("pack %s: no levels", p);
    } else if (count > MAX_LEVELS) {
        SDL_Log("pack %s: %d levels, at most %d", p, count, MAX_LEVELS);
    } else if (home.empty()) {
        SDL_Log("pack %s: its folder cannot be resolved (%s)", p, std::strerror(errno));
    } else {
        name = n->valuestring;
        result = 0;
        for (int i = 0; i < count && result == 0; i++) {
            // Back to failure for each level until its map has loaded, so the loop ends at the
            // first bad one.
            result = 1;
            const cJSON* entry = cJSON_GetArrayItem(list, i);
            const cJSON* ln = cJSON_GetObjectItemCaseSensitive(entry, "name");
            const cJSON* lm = cJSON_GetObjectItemCaseSensitive(entry, "map");
            const bool named = cJSON_IsString(ln) && ln->valuestring[0];
            const std::string level = "level " + std::to_string(i + 1) +
                                      (named ? std::string(" \"") + ln->valuestring + "\"" : std::string());
            const char* l = level.c_str();
            if (!cJSON_IsObject(entry)) {
                SDL_Log("pack %s, %s: not a JSON object", p, l);
            } else if (!named) {
                SDL_Log("pack %s, %s: no \"name\"", p, l);
            } else if (!pack_utf8(ln->valuestring)) {
                SDL_Log("pack %s, %s: the name is not UTF-8", p, l);
            } else if (!cJSON_IsString(lm) || !lm->valuestring[0]) {
                SDL_Log("pack %s, %s: no \"map\"", p, l);
            } else if (lm->valuestring[0] == '/') {
                // Refused by its spelling, because once joined to the folder a leading slash would
                // merely double the separator and the path would be looked up inside the pack.
                SDL_Log("pack %s, %s: the map %s is an absolute path; maps are relative to the pack's folder", p,
                        l, lm->valuestring);
            } else {
                const std::string joined = folder_of(file) + "/" + lm->valuestring;
                const std::string resolved = real(joined);
                // Both sides have their links resolved, so neither ".." nor a link can hide a way
                // out. The comparison includes the slash: with home "/packs/a", "/packs/ab/1.tmj"
                // does not match. A home of "/" is exempt, since the prefix would become "//" and
                // match no resolved path.
                if (resolved.empty()) {
                    SDL_Log("pack %s, %s: the map %s cannot be found (%s)", p, l, lm->valuestring,
                            std::strerror(errno));
                } else if (resolved.compare(0, home.size() + 1, home + "/") != 0 && home != "/") {
                    SDL_Log("pack %s, %s: the map %s leaves the pack's folder (it is %s)", p, l, lm->valuestring,
                            resolved.c_str());
                } else {
                    Map* map = new Map(resolved.c_str());
                    if (!map || map->error) {
                        SDL_Log("pack %s, %s: the map %s does not load", p, l, lm->valuestring);
                    } else {
                        PackLevel pl;
                        pl.name = ln->valuestring;
                        pl.map = lm->valuestring;
                        pl.path = resolved;
                        // Hash and height are copied out here because the map is deleted just
                        // below.
                        pl.hash = level_hash(*map);
                        pl.height = map->height;
                        levels.push_back(pl);
                        result = 0;
                    }
                    delete map;
                }
            }
        }
    }
    // n, list and the level entries point into this tree, so it goes after their last use; name
    // and levels hold copies.
    cJSON_Delete(root);
    filebuf_deinit();  // the last map's bytes are not needed until it is played
    // Levels accepted before the failing one are dropped too.
    if (result != 0) {
        name.clear();
        levels.clear();
    }
    return result;
}
