// The replay of every finished level's best run by time, kept beside the
// records as <data folder>/replays/<16 hex digits of level_hash>.replay,
// each written whole and renamed over the old one (Replay::save). A run
// replaces the kept one only when it took fewer updates; a practice run
// (from a start row) never does. A kept file that does not read as a
// replay of its level is said in one line and kept aside as .corrupt
// before a new best takes its name.
#pragma once

#include <cstdint>
#include <string>

#include "Replay.hpp"

class BestRuns {
public:
    std::string folder;  // "": not kept this run

    std::string path(uint64_t level) const;
    // The kept best run of the level: false when there is none, or (said
    // once per call) when it does not read as one.
    bool load(uint64_t level, Replay* out) const;
    // run kept as the level's best when it is one; true when it was written.
    bool offer(uint64_t level, const Replay& run);
};
