// The one run loop: the order of its steps and hooks, how a run ends, the
// update-only mode a search uses, and the one teardown order.
#include <string>
#include <vector>

#include "Entity.hpp"
#include "Map.hpp"
#include "Player.hpp"
#include "Run.hpp"
#include "event_push.hpp"
#include "filebuf.hpp"
#include "input.hpp"
#include "world_support.hpp"

namespace {

// Every hook writes its name; an entity in slot 0 writes "u" when updated.
struct Journal : RunHooks {
    std::vector<std::string> seen;
    // The count is raised before it is compared, so it is 1 at the first update. The default of -1
    // is therefore not met and the run goes on, while a value of 2 ends it in the second update.
    int stop_after = -1;      // updated() ends the run at this count of updates
    int updates = 0;
    bool hold_a = false;      // the input hook holds button A
    std::string joined() const {
        std::string s;
        for (const std::string& e : seen) s += e + " ";
        return s;
    }
    void beforeUpdate(Game&) override { seen.push_back("before"); }
    void input(Game&) override {
        seen.push_back("input");
        if (hold_a) plim_testing_hold(PLIM_BUTTON_A, true);
    }
    bool updated(Game&) override {
        seen.push_back("updated");
        return ++updates == stop_after;
    }
    // The tick is part of the name, so a journal shows not only that a frame ended but whether the
    // frame counter moved with it.
    void frameEnd(Game&) override { seen.push_back("end" + std::to_string(PLIM_GetTick())); }
    void levelChanged(Game&) override { seen.push_back("level"); }
};

// Stands in for a player in a slot: it journals when entities are updated relative to the hooks,
// and keeps what the button read gave in each update. It holds a bare pointer to the journal,
// which must outlive the run.
class Stepper : public Entity {
public:
    explicit Stepper(Journal* j) : journal(j) {}
    void update(Game&) override {
        journal->seen.push_back("u");
        pressed.push_back(input_pressed(4) == 1);
    }
    Journal* journal;
    std::vector<bool> pressed;
};

class RunLoop : public ::testing::Test {
protected:
    static void SetUpTestSuite() { world::install_assets(); }

    // A started run on an empty level with a stepper in slot 0.
    Stepper* start(::Run& run) {
        // The level must be on disk before start() reads it; without one, start() returns 1. With
        // no spawn cell in it, slot 0 is still empty for the stepper below.
        world::write_map({"................"});
        EXPECT_EQ(run.start(), 0) << log.joined();
        plim_testing_unpace();
        Stepper* s = new Stepper(&journal);
        // The run's teardown deletes the entities in its slots, so the tests do not delete the
        // stepper and must not use it once the run is gone.
        run.game.entities[0] = s;
        return s;
    }

    testing_support::LogCapture log;
    testing_support::ScratchDir dir;
    Journal journal;
};

TEST_F(RunLoop, EachStepRunsTheHooksAroundOneUpdateAndOneFrame) {
    ::Run run(&journal);
    start(run);
    ASSERT_TRUE(run.step());
    ASSERT_TRUE(run.step());
    // The "u" between "input" and "updated" fixes where entities are updated: after the input hook
    // and before the hook that may end the run.
    EXPECT_EQ(journal.joined(), "before input u updated end1 before input u updated end2 ");
    EXPECT_EQ(run.frames, 2u);
}

TEST_F(RunLoop, HooksTakeTurnsInTheOrderAddedAndAnyOfThemMayStop) {
    struct Tag : RunHooks {
        std::vector<std::string>* seen;
        std::string tag;
        bool stop = false;
        Tag(std::vector<std::string>* s, std::string t) : seen(s), tag(std::move(t)) {}
        void beforeUpdate(Game&) override { seen->push_back(tag); }
        bool updated(Game&) override {
            seen->push_back(tag + "!");
            return stop;
        }
    };
    std::vector<std::string> seen;
    Tag first(&seen, "a"), second(&seen, "b");
    ::Run run(&first);
    ASSERT_TRUE(run.add(&second));
    start(run);
    ASSERT_TRUE(run.step());
    first.stop = true;
    EXPECT_FALSE(run.step());
    // The last "b!" follows an "a!" that returned true, so the loop may not stop asking hooks at
    // the first one that wants to end the run.
    EXPECT_EQ(seen, (std::vector<std::string>{"a", "b", "a!", "b!", "a", "b", "a!", "b!"}))
        << "the second still hears of the update the first stopped";
}

TEST_F(RunLoop, TheInputHookDecidesWhatTheUpdateReads) {
    ::Run run(&journal);
    Stepper* s = start(run);
    journal.hold_a = true;
    // A real release arrives first; the hook's hold is what the update sees.
    testing_support::push_key(SDL_KEYUP, SDL_SCANCODE_SPACE);
    ASSERT_TRUE(run.step());
    ASSERT_TRUE(run.step());
    // The hook holds the button in both steps, but only the first update sees a new press.
    EXPECT_EQ(s->pressed, (std::vector<bool>{true, false})) << "pressed once, then held";
}

TEST_F(RunLoop, EndsWhenTheGameQuitsAfterItsLastFrameOrWhenAHookSaysSo) {
    {
        ::Run run(&journal);
        start(run);
        ASSERT_TRUE(run.step());
        run.game.quit();
        // The quit takes effect one step late: beforeUpdate runs once more, then the step returns
        // false with no input hook, no update and no frame, so frames stays at 1.
        EXPECT_FALSE(run.step());
        EXPECT_FALSE(run.stopped_by_hook);
        EXPECT_EQ(run.frames, 1u);
        EXPECT_EQ(journal.joined(), "before input u updated end1 before ") << "the game stopped before pumping";
    }
    // Both runs write to the same journal, so names and count are reset. A count left at 1 would
    // end the second run in its first update.
    journal.seen.clear();
    journal.updates = 0;
    journal.stop_after = 2;
    ::Run run(&journal);
    start(run);
    const uint64_t tick = PLIM_GetTick(); // the frame counter lives on across runs
    run.play();
    EXPECT_TRUE(run.stopped_by_hook);
    // Two updates ran, but the second ended the run in updated(), before its frame was counted.
    EXPECT_EQ(run.frames, 1u);
    EXPECT_EQ(PLIM_GetTick(), tick + 1) << "the frame of the stop is not drawn";
}

TEST_F(RunLoop, WithoutDrawingNothingIsPresentedAndWithoutPollingNoEventIsRead) {
    ::Run run(&journal);
    start(run);
    run.drawing = false;
    run.game.poll_events = false;
    testing_support::push_quit();
    // The steps keep returning true although a quit event is queued, since with polling off the
    // queue is not read.
    for (int i = 0; i < 3; i++) ASSERT_TRUE(run.step());
    EXPECT_EQ(PLIM_GetTick(), 0u);
    EXPECT_EQ(run.frames, 3u);
    EXPECT_FALSE(PLIM_ShouldQuit()) << "the window's close waits in the queue";
}

TEST_F(RunLoop, ARestartTellsTheHooks) {
    ::Run run(&journal);
    world::write_map({"@...............", "################"});
    ASSERT_EQ(run.start(), 0) << log.joined();
    plim_testing_unpace();
    testing_support::push_key(SDL_KEYDOWN, SDL_SCANCODE_R);
    ASSERT_TRUE(run.step());
    // "level" stands between "input" and "updated": the restart happens inside the update. There
    // is no "u", as this run has no stepper.
    EXPECT_EQ(journal.joined(), "before input level updated end1 ");
    EXPECT_NE(dynamic_cast<Player*>(run.game.entities[0]), nullptr);
}

// The whole-file buffer goes first, then the game: its map and entities,
// and last the framework.
TEST_F(RunLoop, TeardownReleasesTheBufferThenTheGame) {
    // Looks at the framework's globals from its destructor, the moment the game deletes its
    // entities, so what it records is the state halfway through teardown.
    struct Witness : Entity {
        std::vector<std::string>* seen;
        explicit Witness(std::vector<std::string>* s) : seen(s) {}
        ~Witness() override {
            seen->push_back(filebuf ? "buffer" : "nobuffer");
            seen->push_back(plim_testing_window() ? "window" : "nowindow");
        }
    };
    // Declared outside the inner scope, because the witness writes to it while the run is being
    // destroyed.
    std::vector<std::string> seen;
    {
        ::Run run;
        world::write_map({"................"});
        ASSERT_EQ(run.start(), 0) << log.joined();
        ASSERT_NE(filebuf, nullptr) << "the level file is still held";
        run.game.entities[3] = new Witness(&seen);
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"nobuffer", "window"}));
    EXPECT_EQ(plim_testing_window(), nullptr);
    EXPECT_EQ(filebuf, nullptr);
}

TEST_F(RunLoop, AFailedStartStillTearsDownInOrder) {
    ::Run run(&journal);
    EXPECT_EQ(run.start(), 1) << "no level here";
    EXPECT_TRUE(log.contains("filebuf_read failed")) << log.joined();
    // Checked while run is still in scope: no window may be left once start() has failed, without
    // waiting for the destructor.
    EXPECT_EQ(plim_testing_window(), nullptr);
}

}  // namespace
