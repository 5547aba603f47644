// A level pack: a JSON file naming the pack and its levels in play order,
//
//   {"name": "Prollo", "levels": [{"name": "First Steps", "map": "levels/01.tmj"}, ...]}
//
// keys as written, names in UTF-8, at most 100 levels, each map a path
// relative to the pack's folder that stays inside it (symbolic links
// followed) and that the game loads. load() checks all of it, every map
// included, before anything is shown: a refused pack is named in one line
// with the level and the cause.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct PackLevel {
    std::string name;
    std::string map;     // as the pack spells it, for messages
    std::string path;    // the map file itself, symbolic links resolved
    uint64_t hash = 0;   // level_hash of its cells
    uint32_t height = 0; // rows
};

class Pack {
public:
    static const int MAX_LEVELS = 100;

    std::string path;  // as given
    std::string name;
    std::vector<PackLevel> levels;

    // 0, or 1 after one line (the map loader's own reasons before it).
    int load(const char* path);
};

// Whether text is well-formed UTF-8 (no overlong forms, no surrogates).
bool pack_utf8(const char* text);
