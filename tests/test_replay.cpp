// Replays: a run recorded through the loop plays back to the same state,
// update by update; the file reads back as written and refuses what it is
// not; a damaged input or another level is caught where it shows.
#include <cstdio>
#include <string>
#include <vector>

#include <SDL_mixer.h>

#include "BestRuns.hpp"
#include "Ghost.hpp"
#include "Map.hpp"
#include "Playback.hpp"
#include "Player.hpp"
#include "Recorder.hpp"
#include "Replay.hpp"
#include "Run.hpp"
#include "event_push.hpp"
#include "hash.hpp"
#include "input.hpp"
#include "savefile.hpp"
#include "world_support.hpp"

namespace {

using testing_support::push_key;

// A floor with room to fly: launches, bounces off the walls, trails.
const std::vector<std::string> ROOM = {
    "#..............#", "#..............#", "#..............#", "#..............#",
    "#..............#", "#.....@........#", "################",
};

// Real key events, as a player's keyboard sends them, at given updates.
struct Keys : RunHooks {
    struct Press {
        uint64_t at;
        Uint32 type;
        SDL_Scancode key;
    };
    std::vector<Press> script;
    uint64_t quit_at = 0;
    void beforeUpdate(Game& game) override {
        const uint64_t next = game.updates + 1;
        for (const Press& p : script)
            if (p.at == next) push_key(p.type, p.key);
        if (next == quit_at) testing_support::push_quit();
    }
};

// Aim right a while, charge, let go mid-charge, launch, restart once, land.
Keys play_script(uint64_t quit_at) {
    Keys k;
    k.script = {
        {20, SDL_KEYDOWN, SDL_SCANCODE_RIGHT}, {35, SDL_KEYUP, SDL_SCANCODE_RIGHT},
        {40, SDL_KEYDOWN, SDL_SCANCODE_SPACE}, {42, SDL_KEYUP, SDL_SCANCODE_SPACE},
        {90, SDL_KEYDOWN, SDL_SCANCODE_SPACE}, {91, SDL_KEYUP, SDL_SCANCODE_SPACE},
        {200, SDL_KEYDOWN, SDL_SCANCODE_R},    {201, SDL_KEYUP, SDL_SCANCODE_R},
        {230, SDL_KEYDOWN, SDL_SCANCODE_LEFT}, {240, SDL_KEYUP, SDL_SCANCODE_LEFT},
        {250, SDL_KEYDOWN, SDL_SCANCODE_SPACE}, {251, SDL_KEYUP, SDL_SCANCODE_SPACE},
        {320, SDL_KEYDOWN, SDL_SCANCODE_SPACE}, {321, SDL_KEYUP, SDL_SCANCODE_SPACE},
    };
    k.quit_at = quit_at;
    return k;
}

class Replays : public ::testing::Test {
protected:
    static void SetUpTestSuite() { world::install_assets(); }

    // The script played and recorded; the recording and the end state.
    Replay record(uint64_t quit_at = 421) {
        Keys keys = play_script(quit_at);
        Recorder recorder;
        ::Run run(&keys);
        run.add(&recorder);
        world::write_map(ROOM);
        EXPECT_EQ(run.start(), 0) << log.joined();
        plim_testing_unpace();
        run.play();
        recorder.finish(run.game);
        recorded_updates = run.game.updates;
        recorded_end = state_hash(run.game);
        return recorder.replay;
    }

    // The replay played through a fresh run, as a new process would start
    // it (no quit request, nothing held, every tracked button up); the
    // verdict.
    Playback* play(const Replay& replay) {
        plim_testing_reset();
        input_update();
        playback.reset(new Playback(replay, 0.0));
        ::Run run(playback.get());
        EXPECT_EQ(run.start(), 0) << log.joined();
        playback->pace();
        run.play();
        playback->finish(run.game);
        played_updates = run.game.updates;
        played_end = state_hash(run.game);
        return playback.get();
    }

    testing_support::LogCapture log;
    testing_support::ScratchDir dir;
    std::unique_ptr<Playback> playback;
    uint64_t recorded_updates = 0, played_updates = 0, recorded_end = 0, played_end = 0;
};

TEST_F(Replays, ARecordedRunPlaysBackToTheSameState) {
    const Replay replay = record();
    ASSERT_EQ(replay.inputs.size(), 421u);
    EXPECT_EQ(replay.checkpoints.size(), 7u);
    // The restart and the held buttons are in the inputs.
    EXPECT_TRUE(replay.inputs[199] & Replay::RESTART);
    EXPECT_EQ(replay.inputs[25], 1u << PLIM_BUTTON_RIGHT);
    Playback* p = play(replay);
    EXPECT_FALSE(p->desynced) << p->verdict;
    EXPECT_FALSE(p->refused);
    EXPECT_EQ(played_updates, recorded_updates);
    EXPECT_EQ(played_end, recorded_end);
    EXPECT_EQ(played_end, replay.end);
}

TEST_F(Replays, ADamagedInputShowsAtTheFirstCheckpointAfterIt) {
    Replay replay = record();
    // A press of A where the player was resting: it starts charging.
    replay.inputs[130] = 1u << PLIM_BUTTON_A;
    Playback* p = play(replay);
    EXPECT_TRUE(p->desynced);
    EXPECT_EQ(played_updates, 180u) << "stopped at the checkpoint after update 131";
    EXPECT_EQ(p->verdict.rfind("replay: the game went another way by update 180 (recorded state ", 0), 0u)
        << p->verdict;
}

TEST_F(Replays, AReplayOfAnotherLevelIsRefusedBeforeAnyWindow) {
    const Replay replay = record(61);
    std::vector<std::string> changed = ROOM;
    changed[1] = "#.....#........#";
    world::write_map(changed);
    Playback p(replay, 0.0);
    ::Run run(&p);
    EXPECT_EQ(run.start(), 1);
    EXPECT_TRUE(p.refused);
    EXPECT_EQ(plim_testing_window(), nullptr);
    char want[64];
    std::snprintf(want, sizeof want, "made on level %016llx, not on this one (",
                  static_cast<unsigned long long>(replay.level));
    EXPECT_EQ(p.verdict.rfind(want, 0), 0u) << p.verdict;
}

TEST_F(Replays, TheFileReadsBackAsWritten) {
    const Replay replay = record(130);
    ASSERT_TRUE(replay.save("run.replay", nullptr));
    Replay back;
    std::string why;
    ASSERT_TRUE(Replay::load("run.replay", &back, &why)) << why;
    EXPECT_EQ(back.version, PROLLO_VERSION);
    EXPECT_EQ(back.level, replay.level);
    EXPECT_EQ(back.inputs, replay.inputs);
    EXPECT_EQ(back.checkpoints, replay.checkpoints);
    EXPECT_EQ(back.end, replay.end);
    // Runs of equal updates: a couple of bytes for each change of buttons.
    EXPECT_LT(replay.encode().size(), 120u);
}

TEST_F(Replays, WhatIsNotAReplayIsRefusedWithOneLine) {
    Replay replay;
    replay.version = "1.0.0";
    replay.inputs.assign(130, 0);
    replay.inputs[70] = 3;
    replay.checkpoints = {1, 2};
    const std::string good = replay.encode();
    struct Case {
        std::string bytes;
        const char* why;
    } cases[] = {
        {"", "not a replay (no PROLLORP at its start)"},
        {"PROLLORQ" + good.substr(8), "not a replay (no PROLLORP at its start)"},
        {good.substr(0, 8) + "\x02" + good.substr(9), "a replay of another format than this game's (1)"},
        {good.substr(0, 20), "a replay cut short in its header"},
        {good + "x", "a replay with bytes after its end"},
        {good.substr(0, good.size() - 1), "a replay cut short in its checkpoints"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        Replay out;
        std::string why;
        EXPECT_FALSE(Replay::decode(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size(), &out, &why));
        EXPECT_EQ(why, c.why);
    }
    // Cut anywhere, never accepted, never a crash.
    for (std::size_t n = 0; n < good.size(); n++) {
        Replay out;
        std::string why;
        EXPECT_FALSE(Replay::decode(reinterpret_cast<const uint8_t*>(good.data()), n, &out, &why)) << n;
        EXPECT_EQ(why.find('\n'), std::string::npos);
    }
    Replay out;
    std::string why;
    EXPECT_FALSE(Replay::load("no-such.replay", &out, &why));
    EXPECT_EQ(why, "No such file or directory");
}

}  // namespace

// A best run is kept per level: replaced only by a faster run from the
// spawn of the same level, read back as written, and a kept file that is
// not a replay is set aside, not written over.
TEST(BestRuns, OnlyAFasterRunFromTheSpawnReplacesTheKeptOne) {
    testing_support::ScratchDir dir;
    testing_support::LogCapture log;
    BestRuns runs;
    runs.folder = "replays";  // made by the first run kept
    const uint64_t level = 0x0123456789abcdefull;
    auto run = [&](size_t updates, int32_t start_row = 0, uint64_t of = 0x0123456789abcdefull) {
        Replay r;
        r.version = "test";
        r.level = of;
        r.start_row = start_row;
        r.inputs.assign(updates, 1u << PLIM_BUTTON_A);
        r.inputs[0] = 0;
        r.checkpoints.assign(updates / r.period, updates);
        r.end = updates;
        return r;
    };
    struct Case {
        const char* what;
        Replay offered;
        bool kept;
        size_t then;  // the kept run's updates after the offer
    };
    const Case cases[] = {
        {"a first finish", run(300), true, 300},
        {"slower", run(400), false, 300},
        {"as fast", run(300), false, 300},
        {"faster, but practice from row 3", run(100, 3), false, 300},
        {"faster, on another level", run(100, 0, level + 1), false, 300},
        {"faster", run(250), true, 250},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(runs.offer(level, c.offered), c.kept);
        Replay back;
        ASSERT_TRUE(runs.load(level, &back)) << log.joined();
        EXPECT_EQ(back.inputs.size(), c.then);
        if (c.kept) {
            EXPECT_EQ(back.encode(), c.offered.encode()) << "read back as written";
        }
    }
    EXPECT_EQ(runs.path(level), "replays/0123456789abcdef.replay");
    Replay none;
    EXPECT_FALSE(runs.load(level + 1, &none));
    // A damaged kept file gives no ghost; the next finish sets it aside.
    testing_support::write_file(runs.path(level), "PROLLORP but not one");
    log.clear();
    EXPECT_FALSE(runs.load(level, &none));
    EXPECT_EQ(log.lines().size(), 1u) << log.joined();
    EXPECT_TRUE(runs.offer(level, run(500)));
    std::string aside;
    EXPECT_EQ(savefile_slurp((runs.path(level) + ".corrupt").c_str(), 1 << 10, &aside), 0);
    EXPECT_EQ(aside, "PROLLORP but not one");
    BestRuns off;
    EXPECT_FALSE(off.offer(level, run(10))) << "no data folder: nothing kept";
}

// The ghost's path is worked out by a game of its own: the live game's
// press tracker, entity ids and sounds are as they were, and the path is
// where the replay's player went, through its restart, to its last update.
TEST_F(Replays, AGhostPathLeavesTheLiveGameAsItWas) {
    const Replay replay = record();
    std::vector<Vec2> poses;
    struct Poses : RunHooks {
        std::vector<Vec2>* out;
        bool updated(Game& game) override {
            for (Entity* e : game.entities)
                if (Player* p = dynamic_cast<Player*>(e)) {
                    out->push_back(p->pos);
                    break;
                }
            return false;
        }
    } hook;
    hook.out = &poses;
    plim_testing_reset();
    input_update();
    Playback playback(replay, 0.0);
    ::Run run(&playback);
    run.add(&hook);
    ASSERT_EQ(run.start(), 0) << log.joined();
    playback.pace();
    // Midway through a live run, with Right held down and A just pressed.
    for (int i = 0; i < 25; i++) run.step();
    input_feed(1u << PLIM_BUTTON_RIGHT);
    input_feed(1u << PLIM_BUTTON_RIGHT | 1u << PLIM_BUTTON_A);
    const uint32_t ids = Entity::next_id;
    const int playing = Mix_Playing(-1);
    Ghost ghost;
    ghost.compute(*run.game.map, replay);
    EXPECT_EQ(Entity::next_id, ids);
    EXPECT_EQ(Mix_Playing(-1), playing) << "the ghost made no sound";
    EXPECT_EQ(input_down(PLIM_BUTTON_RIGHT), 1);
    EXPECT_EQ(input_pressed(PLIM_BUTTON_A), 1);
    EXPECT_EQ(input_up(PLIM_BUTTON_LEFT), 1);
    run.play();
    playback.finish(run.game);
    EXPECT_FALSE(playback.desynced) << playback.verdict;
    ASSERT_EQ(ghost.path.size(), replay.inputs.size());
    ASSERT_EQ(poses.size(), replay.inputs.size());
    for (size_t i = 0; i < poses.size(); i++) {
        ASSERT_EQ(ghost.path[i].x, poses[i].x) << "update " << i + 1;
        ASSERT_EQ(ghost.path[i].y, poses[i].y) << "update " << i + 1;
    }
}
