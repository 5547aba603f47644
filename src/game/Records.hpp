// The player's records, per level content (level_hash): whether it was
// finished, the best time in frames and the fewest shots. Kept in
// records.json in the user's data folder:
//
//   {"format": "prollo records", "version": 1,
//    "levels": {"<16 hex digits>": {"name": "First Steps", "finished": true,
//                                   "best_frames": 2712, "fewest_shots": 4}, ...}}
//
// Levels of other packs are kept as they were. The file's rules (first run,
// refused, corrupt, unwritable) are savefile's.
#pragma once

#include <cstdint>
#include <map>
#include <string>

struct LevelRecord {
    std::string name;         // the level's name when last finished, for a reader of the file
    bool finished = false;
    uint32_t best_frames = 0; // 0: none yet
    uint32_t fewest_shots = 0;
};

class Records {
public:
    static const int VERSION = 1;

    std::string path;                       // "" : records are not kept this run
    bool writable = false;                  // a save may replace the file
    std::map<uint64_t, LevelRecord> levels;

    void load(const char* path);            // path null: nothing kept, nothing said
    const LevelRecord* find(uint64_t hash) const; // null: never finished
    // A finish in frames and shots: keeps the better of each and saves.
    // Bits of the result: 1 a better time, 2 fewer shots (both on a first finish).
    int finish(uint64_t hash, const std::string& name, uint32_t frames, uint32_t shots);
    int save();                             // 0, or 1 said in one line (and no more saves)
};
