#include "MapWatch.hpp"

#include <SDL.h>
#include <sys/stat.h>

#include "Game.hpp"

bool MapWatch::Seen::operator==(const Seen& o) const {
    return exists == o.exists && device == o.device && inode == o.inode && size == o.size &&
           modified_ns == o.modified_ns && changed_ns == o.changed_ns;
}

// An editor may write the file in place or rename a new one over it: the
// inode and both times tell either apart from no change.
MapWatch::Seen MapWatch::look(const char* path) {
    Seen seen;
    struct stat st;
    if (stat(path, &st) != 0) return seen;
    seen.exists = true;
    seen.device = static_cast<uint64_t>(st.st_dev);
    seen.inode = static_cast<uint64_t>(st.st_ino);
    seen.size = static_cast<uint64_t>(st.st_size);
    seen.modified_ns = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    seen.changed_ns = static_cast<int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    return seen;
}

void MapWatch::beforeUpdate(Game& game) {
    if (!started) {
        // What init loaded is the first version seen.
        started = true;
        last = look(game.map_path);
        countdown = PERIOD;
        return;
    }
    if (--countdown > 0) return;
    countdown = PERIOD;
    const Seen now = look(game.map_path);
    if (now == last) return;
    last = now;
    // A file that went away (an editor between writing and renaming, or a
    // designer's mistake) leaves the level as it is until it comes back.
    if (!now.exists) {
        SDL_Log("%s is gone; the old map stays in play", game.map_path);
        return;
    }
    game.reload();
}
