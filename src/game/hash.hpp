// Hashes that stand for what a run depends on: a level's content (records
// and replays are kept per content, so an edited map starts afresh) and the
// state of a game at one update (a replay's checkpoints). FNV-1a over
// little-endian bytes: the same figure on every machine and build.
#pragma once

#include <cstddef>
#include <cstdint>

class Game;
class Map;

uint64_t hash_bytes(uint64_t h, const void* bytes, std::size_t size); // one more run of bytes
uint64_t hash_start();                                               // the value before any byte

// Width, height and every cell: the level as the game plays it.
uint64_t level_hash(const Map& map);
// What the game's future depends on: the update count, the camera, and
// every entity in slot order with its body (positions, velocities, sub-pixel
// remainders) and its state (the player's aim, charge, spin and state; a
// trail's angle and life).
uint64_t state_hash(const Game& game);
// The same with updates counted from an attempt's start instead of the
// run's: a campaign's level, recorded after its title and menus, hashes as
// a replay of it played alone does.
uint64_t state_hash_at(const Game& game, uint64_t updates);
