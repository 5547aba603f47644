// --watch: puts the level back in play whenever its file changes on disk,
// as a map editor's save does, so a designer sees an edit within a second.
// A hook of the run loop; the game's own update knows nothing of it.
#pragma once

#include <cstdint>

#include "RunHooks.hpp"

class MapWatch : public RunHooks {
public:
    // Every this many updates (half a second at the game's pace) one stat().
    static const int PERIOD = 30;

    void beforeUpdate(Game& game) override;

private:
    struct Seen {
        bool exists = false;
        uint64_t device = 0, inode = 0, size = 0;
        int64_t modified_ns = 0, changed_ns = 0;
        bool operator==(const Seen& o) const;
    };
    static Seen look(const char* path);

    bool started = false;
    int countdown = 0;
    Seen last;
};
