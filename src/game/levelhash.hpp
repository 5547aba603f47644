// One number for a level's content: what the player plays, not how the file
// spells it. Records (and replays) are keyed by it, so a level whose cells
// change starts with no records, and the same cells saved another way
// (compressed, reindented, renamed) keep theirs.
#pragma once

#include <cstddef>
#include <cstdint>

class Map;

// FNV-1a, 64 bits, over the width and the height as little-endian 32-bit
// numbers and then every cell, row by row, as a little-endian 32-bit value.
uint64_t levelhash(const Map& map);
uint64_t levelhash_cells(uint32_t width, uint32_t height, const int32_t* cells);
// Sixteen lower-case hex digits and a 0 into out (at least 17 bytes).
void levelhash_text(uint64_t hash, char* out, std::size_t size);
