// A run as a file: the level it was played on and every input its outcome
// depends on, update by update, with the game's state hashed at fixed
// checkpoints, so a playback says where it first went another way.
//
// The file, little-endian throughout:
//   "PROLLORP"            8 bytes, the magic word
//   format                u16, 1
//   game version          u8 length, then that many bytes ("1.0.0")
//   level                 u64, level_hash of the level played
//   start row             i32, 0 for the spawn (a practice start otherwise)
//   updates               u32, the updates the run made
//   checkpoint period     u32, updates between checkpoints (60)
//   inputs                runs of equal updates: a varint count of runs, then
//                         per run a byte (bits 0..5 the buttons Left, Right,
//                         Up, Down, A, B held; bit 6 the restart key) and a
//                         varint length of 1 or more, summing to updates
//   checkpoints           u64 state_hash after updates period, 2 period, ...
//                         up to and including updates
//   end                   u64 state_hash after the last update
// No checksum covers the inputs: a damaged input shows as a checkpoint
// that differs, at the first checkpoint after it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class Replay {
public:
    static const uint16_t FORMAT = 1;
    static const uint32_t PERIOD = 60;        // a second of play between checkpoints
    static const uint32_t MOST_UPDATES = 1u << 26; // about twelve days of play
    static const uint8_t RESTART = 1u << 6;   // the input bit of the restart key
    static const uint8_t BUTTONS = 0x3F;      // the input bits of buttons 0..5

    std::string version;              // the game's that made it
    uint64_t level = 0;               // level_hash of the level played
    int32_t start_row = 0;            // 0: from the spawn
    uint32_t period = PERIOD;
    std::vector<uint8_t> inputs;      // one per update
    std::vector<uint64_t> checkpoints;// after update period, 2 period, ...
    uint64_t end = 0;                 // after the last update

    std::string encode() const;
    // The replay in bytes, or false with *why one line of what is wrong.
    static bool decode(const uint8_t* bytes, std::size_t size, Replay* out, std::string* why);
    // Written whole beside path and renamed over it; false with *why.
    bool save(const char* path, std::string* why) const;
    static bool load(const char* path, Replay* out, std::string* why);
};
