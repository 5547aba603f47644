/*
 * Feeds recorded inputs to the game one update at a time and checks that it reaches the recorded
 * states. input() advances played and forces the buttons; updated() then hashes the state when a
 * checkpoint is due and returns true at a mismatch or at the end of the inputs. finish() judges
 * the whole run unless levelLoaded() or a checkpoint has already given a verdict.
 */
#include "Playback.hpp"

#include <cinttypes>
#include <cmath>
#include <cstdio>

#include "Game.hpp"
#include "Map.hpp"
#include "hash.hpp"
#include "plim.h"

// From 1.0, four doublings reach the upper limit and three halvings the lower.
static const double FASTEST = 16.0;
static const double SLOWEST = 1.0 / 8.0;

// The Replay is held by reference and must outlive this object.
Playback::Playback(const Replay& replay, double speed) : replay(replay), speed(speed) {}

bool Playback::levelLoaded(Game& game) {
    const uint64_t here = level_hash(*game.map);
    if (here == replay.level) return true;
    char line[160];
    std::snprintf(line, sizeof line, "made on level %016" PRIx64 ", not on this one (%016" PRIx64 ")",
                  replay.level, here);
    verdict = line;
    refused = true;
    return false;
}

// A speed of 1/8 asks for 7.5 frames, rounded to 8. The clamp matters for speeds handed to the
// constructor, which are not limited there.
void Playback::pace() const {
    if (speed <= 0.0) {
        PLIM_SetTargetFps(0);
        return;
    }
    const double fps = std::round(60.0 * speed);
    PLIM_SetTargetFps(static_cast<uint32_t>(fps < 1.0 ? 1.0 : fps > 1000.0 ? 1000.0 : fps));
}

void Playback::input(Game& game) {
    // The devices' own presses steer the playback; the game sees the replay.
    const uint32_t held = PLIM_ButtonsHeld();
    // Only buttons that were up at the last update count, so holding one changes the speed once.
    const uint32_t pressed = held & ~devices;
    devices = held;
    if (speed > 0.0 && (pressed & (1u << PLIM_BUTTON_LEFT)) && speed > SLOWEST) {
        speed /= 2.0;
        pace();
    }
    // From unpaced, Right enters the paced range at its top; Left does nothing there.
    if ((pressed & (1u << PLIM_BUTTON_RIGHT)) && (speed <= 0.0 || speed < FASTEST)) {
        speed = speed <= 0.0 ? FASTEST : speed * 2.0;
        pace();
    }
    // The old count is the index and the new one the updates fed. Past the end of the inputs, no
    // buttons are fed.
    const uint64_t at = played++;
    const uint8_t in = at < replay.inputs.size() ? replay.inputs[at] : 0;
    PLIM_ButtonsForce(true, in & Replay::BUTTONS);
    game.restart_key = (in & Replay::RESTART) != 0;
}

void Playback::differs(uint64_t update, uint64_t recorded, uint64_t played) {
    char line[160];
    std::snprintf(line, sizeof line,
                  "replay: the game went another way by update %" PRIu64 " (recorded state %016" PRIx64
                  ", played %016" PRIx64 ")",
                  update, recorded, played);
    verdict = line;
    desynced = true;
}

bool Playback::updated(Game& game) {
    const uint64_t at = played;
    // With a period of 60, update 120 is held against checkpoints[1]. input() must have run first:
    // at 0 the index would wrap.
    if (at % replay.period == 0 && at / replay.period <= replay.checkpoints.size()) {
        const uint64_t recorded = replay.checkpoints[at / replay.period - 1];
        const uint64_t now = state_hash_at(game, at);
        if (recorded != now) {
            differs(at, recorded, now);
            return true;
        }
    }
    return at >= replay.inputs.size();
}

void Playback::finish(const Game& game) {
    // Comes before the early returns, so the devices get the buttons back whatever the verdict.
    PLIM_ButtonsForce(false, 0);
    if (refused || desynced) return;
    // Tested before the count below, or closing the window early would be judged a desync.
    if (played < replay.inputs.size() && PLIM_ShouldQuit()) {
        char line[160];
        std::snprintf(line, sizeof line, "replay: stopped after %" PRIu64 " of %zu updates", played,
                      replay.inputs.size());
        verdict = line;
        interrupted = true;
        return;
    }
    if (played != replay.inputs.size()) {
        char line[160];
        std::snprintf(line, sizeof line, "replay: the game ended after %" PRIu64 " updates, the replay has %zu",
                      played, replay.inputs.size());
        verdict = line;
        desynced = true;
        return;
    }
    const uint64_t now = state_hash_at(game, played);
    if (now != replay.end) {
        differs(played, replay.end, now);
        return;
    }
    char line[160];
    std::snprintf(line, sizeof line, "replay: played as recorded: %" PRIu64 " updates, end state %016" PRIx64,
                  played, now);
    verdict = line;
}

void Playback::leave() {
    PLIM_ButtonsForce(false, 0);
    char line[160];
    std::snprintf(line, sizeof line, "replay: left after %" PRIu64 " of %zu updates", played, replay.inputs.size());
    verdict = line;
    interrupted = true;
}
