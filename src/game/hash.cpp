/*
 * Folds a level or a game's state into one 64-bit number with FNV-1a. Every helper takes the hash
 * so far and returns the next, so the order of the calls is part of the result: adding, dropping
 * or reordering a field changes the hashes that stored replays are compared with.
 */
#include "hash.hpp"

#include <cstring>

#include "Game.hpp"
#include "Map.hpp"
#include "Player.hpp"
#include "Trail.hpp"

uint64_t hash_start() { return 14695981039346656037ull; }

uint64_t hash_bytes(uint64_t h, const void* bytes, std::size_t size) {
    const unsigned char* p = static_cast<const unsigned char*>(bytes);
    for (std::size_t i = 0; i < size; i++) {
        h ^= p[i];
        // Unsigned overflow wraps modulo 2^64, as FNV expects.
        h *= 1099511628211ull;
    }
    return h;
}

namespace {

// Little-endian whatever the machine, so that a replay made here checks out
// on any other.
uint64_t mix(uint64_t h, uint64_t v, int bytes) {
    unsigned char b[8];
    // With bytes = 4, v = 0x0102 gives 02 01 00 00. bytes must not exceed 8, the size of b.
    for (int i = 0; i < bytes; i++) b[i] = static_cast<unsigned char>(v >> (8 * i));
    return hash_bytes(h, b, static_cast<std::size_t>(bytes));
}

uint64_t mix(uint64_t h, double d) {
    uint64_t bits = 0;
    // Hashes the exact bit pattern, so 0.0 and -0.0 differ.
    std::memcpy(&bits, &d, sizeof bits);
    return mix(h, bits, 8);
}

uint64_t mix(uint64_t h, const Vec2& v) { return mix(mix(h, v.x), v.y); }

}  // namespace

uint64_t level_hash(const Map& map) {
    uint64_t h = hash_start();
    h = mix(h, map.width, 4);
    h = mix(h, map.height, 4);
    const uint64_t cells = static_cast<uint64_t>(map.width) * map.height;
    // A map without data hashes its width and height alone.
    for (uint64_t i = 0; map.data && i < cells; i++) h = mix(h, static_cast<uint32_t>(map.data[i]), 4);
    return h;
}

uint64_t state_hash(const Game& game) { return state_hash_at(game, game.updates); }

uint64_t state_hash_at(const Game& game, uint64_t updates) {
    uint64_t h = hash_start();
    h = mix(h, updates, 8);
    h = mix(h, game.camera.pos);
    for (int slot = 0; slot < Game::SLOTS; slot++) {
        const Entity* e = game.entities[slot];
        if (!e) continue;
        // Ids count every entity the process ever made; the slot order says
        // the same of this run alone.
        h = mix(h, static_cast<uint32_t>(slot), 4);
        h = mix(mix(mix(mix(h, e->pos), e->vel), e->remainder), e->size);
        if (const Player* p = dynamic_cast<const Player*>(e)) {
            // The byte 1, 2 or 0 marks the kind of entity before its own fields.
            h = mix(h, 1, 1);
            h = mix(mix(mix(h, p->angle), p->aim), p->charge);
            h = mix(h, static_cast<uint32_t>(p->state), 4);
        } else if (const Trail* t = dynamic_cast<const Trail*>(e)) {
            h = mix(h, 2, 1);
            h = mix(mix(h, t->angle), t->life);
        } else {
            h = mix(h, 0, 1);
        }
    }
    return h;
}
