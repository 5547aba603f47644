/*
 * Folds a map's size and cells into one 64-bit number, mix32 carrying the running hash from value
 * to value, and prints such a number as hex.
 */
#include "levelhash.hpp"

#include <cstdio>

#include "Map.hpp"

namespace {

const uint64_t FNV_OFFSET = 0xcbf29ce484222325ull;
const uint64_t FNV_PRIME = 0x100000001b3ull;

uint64_t mix32(uint64_t h, uint32_t v) {
    for (int shift = 0; shift < 32; shift += 8) h = (h ^ ((v >> shift) & 0xFFu)) * FNV_PRIME;
    return h;
}

}  // namespace

uint64_t levelhash_cells(uint32_t width, uint32_t height, const int32_t* cells) {
    uint64_t h = mix32(mix32(FNV_OFFSET, width), height);
    // Null cells leave a hash of the size alone. Widening before the multiply keeps a large
    // product from wrapping at 32 bits.
    const uint64_t count = cells ? static_cast<uint64_t>(width) * height : 0;
    for (uint64_t i = 0; i < count; i++) h = mix32(h, static_cast<uint32_t>(cells[i]));
    return h;
}

uint64_t levelhash(const Map& map) { return levelhash_cells(map.width, map.height, map.data); }

void levelhash_text(uint64_t hash, char* out, std::size_t size) {
    std::snprintf(out, size, "%016llx", static_cast<unsigned long long>(hash));
}
