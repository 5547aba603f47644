// What the bench's two sides share: the orchestrator (bench.cpp), which
// runs every measurement in a child process and writes the report, and the
// probes (probes.cpp), the measurements themselves.
//
// A probe prints its figures on stdout as "key value" lines, one per
// figure; the value is the rest of the line. Diagnostics go to stderr.
#pragma once

#include <cstdint>

#include "clock.hpp"

namespace bench {

// Runs the probe named by argv[1] ("probe-..."); its exit status.
int run_probe(int argc, char** argv);

// Heap allocations of the whole process so far (the game, SDL, SDL_mixer,
// the drivers), counted by the preloaded alloc_count library; 0 without it.
uint64_t allocations();
bool counting_allocations(); // the counter is preloaded

} // namespace bench
