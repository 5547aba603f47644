/*
 * Files one replay per level under a name made from the level's hash, and decides whether a new
 * run displaces the kept one. offer() reads the old file before writing, so a slower run leaves
 * the disk untouched; load() applies the same tests of level and start row when reading back. An
 * empty folder turns both into refusals.
 */
#include "BestRuns.hpp"

#include <SDL.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include <sys/stat.h>

#include "savefile.hpp"

std::string BestRuns::path(uint64_t level) const {
    char name[32];
    // Slash, 16 digits and ".replay" make 24 characters and the terminator, which fits in 32.
    std::snprintf(name, sizeof name, "/%016" PRIx64 ".replay", level);
    return folder + name;
}

bool BestRuns::load(uint64_t level, Replay* out) const {
    if (folder.empty()) return false;
    const std::string file = path(level);
    struct stat st;
    if (stat(file.c_str(), &st) != 0) return false;  // none yet
    std::string why;
    if (!Replay::load(file.c_str(), out, &why)) {
        SDL_Log("%s: %s", file.c_str(), why.c_str());
        return false;
    }
    if (out->level != level || out->start_row != 0) {
        SDL_Log("%s: not a run from the start of this level", file.c_str());
        return false;
    }
    return true;
}

bool BestRuns::offer(uint64_t level, const Replay& run) {
    if (folder.empty() || run.start_row != 0 || run.level != level || run.inputs.empty()) return false;
    const std::string file = path(level);
    struct stat st;
    if (stat(file.c_str(), &st) == 0) {
        Replay kept;
        std::string why;
        if (Replay::load(file.c_str(), &kept, &why) && kept.level == level && kept.start_row == 0) {
            // The number of inputs is the run's length in updates. A tie keeps the older run:
            // against a kept 600, another 600 is refused and 599 is written.
            if (kept.inputs.size() <= run.inputs.size()) return false;
        } else {
            const std::string aside = savefile_keep_aside(file.c_str());
            if (aside.empty()) {
                SDL_Log("%s is not a best run and cannot be kept aside (%s): left as it is", file.c_str(),
                        std::strerror(errno));
                return false;
            }
            SDL_Log("%s is not a best run: kept as %s", file.c_str(), aside.c_str());
        }
    }
    if (mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST) {
        SDL_Log("cannot make %s: %s", folder.c_str(), std::strerror(errno));
        return false;
    }
    std::string why;
    if (!run.save(file.c_str(), &why)) {
        SDL_Log("%s", why.c_str());
        return false;
    }
    return true;
}
