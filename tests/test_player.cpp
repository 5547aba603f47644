// The player driven through the real game loop with held buttons: state
// changes, charging and launching, aiming, landing, sliding with trails,
// the exit through the top, and the aim line's colour and length.
#include <climits>
#include <cmath>
#include <cstdio>

#include "Game.hpp"
#include "Map.hpp"
#include "Player.hpp"
#include "Trail.hpp"
#include "event_push.hpp"
#include "world_support.hpp"

namespace {

// A closed floor on row 20 (top pixel 320); the spawn sits above it.
const std::vector<std::string> kFloor = {
    "................", "................", "................", "................",
    "................", "................", "................", "................",
    "................", "................", "................", "................",
    "................", "................", "................", "................",
    "................", "................", "................", "..@.............",
    "################",
};

// Centre y of an 8 x 8 box whose bottom row is just above the floor.
const double kRestY = 316.0;

// Fixture for the player tests: it starts a real game on the floor map and gives each test the
// live player to set up. p is read from slot 0 once, in SetUp, so a test that restarts the level
// has to fetch slot 0 again before it looks at the new player.
class PlayerEntity : public world::GameFixture {
protected:
    void SetUp() override {
        start(kFloor);
        // A fatal assertion inside start() leaves only start(), so without this check SetUp would
        // go on to read entity 0 of a game that never started.
        if (HasFatalFailure()) return;
        p = dynamic_cast<Player*>(game.entities[0]);
        ASSERT_NE(p, nullptr);
        // SDL_mixer opens with 8 channels. More of them let sounds overlap without running out, so
        // the counts of playing sounds reflect what the player started.
        Mix_AllocateChannels(32);
    }

    void hold(int button, bool down) { plim_testing_hold(button, down); }
    void release_all() { plim_testing_release_all(); }
    // Runs n updates and requires each to report that the game goes on. The assertion leaves this
    // helper only, not the calling test, so a test that expects the loop to end must call
    // game.update() itself.
    void step(int n = 1) {
        for (int i = 0; i < n; i++) ASSERT_FALSE(game.update());
    }
    // The buttons go up and the tracker sees it, then the player is set up.
    void place(Vec2 pos, Vec2 vel, int state, double charge = 0.0, double aim = 0.0) {
        release_all();
        step();
        // Written after the step, since that update still moves the player with its old values and
        // would disturb anything set earlier.
        p->pos = pos;
        p->vel = vel;
        // Fractions of a pixel collect here until they make a whole one. A leftover from earlier
        // movement would make the next whole-pixel move come too soon or too late.
        p->remainder = Vec2();
        p->state = state;
        p->charge = charge;
        p->aim = aim;
        p->angle = 0.0;
        // Silences whatever earlier steps started, so that later counts include only sounds made
        // after this point.
        Mix_HaltChannel(-1);
    }
    // Counts the trails alive now. dynamic_cast gives null for a null pointer and for other kinds
    // of entity, so both are skipped.
    int trails() const {
        int n = 0;
        for (Entity* e : game.entities)
            if (dynamic_cast<Trail*>(e)) n++;
        return n;
    }

    Player* p = nullptr;
};

// Sets the player's fields, runs a single update and compares the result. The rows fix the
// constants: friction multiplies vel.x by 0.9 (0.5 becomes 0.45), gravity adds 0.1 to vel.y, and
// outside charging the charge drops by 0.1 but not below 0. Charging depends on the Ready state,
// not on having ground underneath, as the last row shows.
TEST_F(PlayerEntity, OneUpdateInEachState) {
    struct Case {
        const char* what;
        Vec2 pos, vel;
        int state;
        double charge;
        bool press;
        int want_state;
        double want_charge;
        Vec2 want_vel;
        int charge_sounds;
    };
    const Case cases[] = {
        {"resting on the floor turns ready, friction and no gravity", {40, kRestY}, {0.5, 0}, Player::Flying, 0, false,
         Player::Ready, 0, {0.45, 0}, 0},
        {"in the air stays flying and falls", {40, 200}, {0, 0}, Player::Flying, 0, false, Player::Flying, 0, {0, 0.1}, 0},
        {"a press while flying does nothing", {40, 200}, {0, 0}, Player::Flying, 0, true, Player::Flying, 0, {0, 0.1}, 0},
        {"flying, the charge decays", {40, 200}, {0, 0}, Player::Flying, 1.0, false, Player::Flying, 0.9, {0, 0.1}, 0},
        {"ready, the decay stops at 0", {40, kRestY}, {0, 0}, Player::Ready, 0.05, false, Player::Ready, 0, {0, 0}, 0},
        {"ready, a press starts charging from 0", {40, kRestY}, {0, 0}, Player::Ready, 0.5, true, Player::Charging, 0,
         {0, 0}, 1},
        {"ready in the air, a press still charges", {40, 200}, {0, 0}, Player::Ready, 0, true, Player::Charging, 0,
         {0, 0.1}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        place(c.pos, c.vel, c.state, c.charge);
        // place() has just let an update see the button up, so a true here is a fresh press at the
        // next update and not a button that was already held.
        hold(PLIM_BUTTON_A, c.press);
        step();
        EXPECT_EQ(p->state, c.want_state);
        EXPECT_NEAR(p->charge, c.want_charge, 1e-12);
        EXPECT_DOUBLE_EQ(p->vel.x, c.want_vel.x);
        EXPECT_DOUBLE_EQ(p->vel.y, c.want_vel.y);
        EXPECT_EQ(world::playing(1), c.charge_sounds) << "charge sounds";
        EXPECT_EQ(world::playing(0), 0) << "shot sounds";
    }
}

// The update that sees the press sets the charge to 0, and each later one adds 0.01. After 99 of
// them it is 0.99; the next one reaches 1 and launches without a second press.
TEST_F(PlayerEntity, HeldChargeFiresByItselfOnTheHundredthUpdate) {
    place({40, kRestY}, {0, 0}, Player::Ready);
    hold(PLIM_BUTTON_A, true);
    step(); // the press: charge 0, not counted
    ASSERT_EQ(p->state, Player::Charging);
    EXPECT_EQ(world::playing(1), 1);
    step(99); // holding on does not shoot
    EXPECT_EQ(p->state, Player::Charging);
    EXPECT_NEAR(p->charge, 0.99, 1e-9);
    EXPECT_EQ(world::playing(0), 0);
    step();
    EXPECT_EQ(p->state, Player::Flying);
    // Adding 0.01 a hundred times in double precision ends slightly above 1, so this exact
    // comparison needs the charge to be capped.
    EXPECT_EQ(p->charge, 1.0);
    EXPECT_EQ(p->vel.x, 0.0);
    // Exactly the launch speed for a full charge: gravity takes nothing from it in the update that
    // fires.
    EXPECT_EQ(p->vel.y, -5.0);
    EXPECT_EQ(p->pos.y, kRestY - 5.0) << "the shot's own update moves 5 pixels";
    EXPECT_EQ(world::playing(0), 1);
}

TEST_F(PlayerEntity, SecondPressFiresWithTheChargeSoFar) {
    struct Case {
        int n; // charging updates, the firing one included
        double aim;
    };
    // n starts at 2 because at least one update must see the button up; otherwise the second hold
    // would be no new press.
    const Case cases[] = {{2, 0.0}, {3, 0.0}, {50, 1.4}, {77, -0.3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.n << " charging updates, aim " << c.aim);
        place({40, kRestY}, {0, 0}, Player::Ready, 0.0, c.aim);
        hold(PLIM_BUTTON_A, true);
        step();
        hold(PLIM_BUTTON_A, false);
        step(c.n - 1);
        ASSERT_EQ(p->state, Player::Charging);
        EXPECT_EQ(world::playing(0), 0);
        hold(PLIM_BUTTON_A, true);
        step();
        double charge = 0.0;
        // Summed step by step as the game does it, because 0.01 * n can differ from the sum in the
        // last bits.
        for (int i = 0; i < c.n; i++) charge += 0.01;
        EXPECT_EQ(p->state, Player::Flying);
        EXPECT_DOUBLE_EQ(p->charge, charge);
        EXPECT_DOUBLE_EQ(p->vel.x, 5.0 * std::sin(c.aim) * charge);
        EXPECT_DOUBLE_EQ(p->vel.y, -5.0 * std::cos(c.aim) * charge);
        EXPECT_EQ(world::playing(0), 1);
    }
}

TEST_F(PlayerEntity, AimTurnsWhileHeldAndClamps) {
    struct Case {
        bool left, right;
        int state;
        double charge, aim, want;
    };
    const Case cases[] = {
        {true, false, Player::Flying, 0.0, 0.0, -0.0625},
        {false, true, Player::Flying, 0.0, 0.0, 0.0625},
        {false, true, Player::Flying, 0.0, 1.38, 1.4},
        {true, false, Player::Flying, 0.0, -1.38, -1.4},
        {true, true, Player::Flying, 0.0, -1.4, -1.4 + 0.0625}, // left clamps first, then right turns
        {true, true, Player::Flying, 0.0, 1.4, 1.4},            // left turns, right clamps back
        {false, true, Player::Charging, 0.5, 0.0, 0.03125},
        {true, false, Player::Flying, 1.0, 0.7, 0.7}, // a full charge locks the aim
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "left " << c.left << " right " << c.right << " charge " << c.charge
                                        << " aim " << c.aim);
        release_all();
        step();
        hold(PLIM_BUTTON_LEFT, c.left);
        hold(PLIM_BUTTON_RIGHT, c.right);
        step(); // pressed: steering starts at the next update
        // Set after the update of the press, so that each case starts from these exact values, and
        // in mid-air, away from the floor.
        p->pos = Vec2(40, 100);
        p->vel = Vec2();
        p->state = c.state;
        p->charge = c.charge;
        p->aim = c.aim;
        step();
        EXPECT_DOUBLE_EQ(p->aim, c.want);
    }
}

// 22 turns make 1.375, and the next would make 1.4375, which the limit cuts to 1.4. 0.0625 is a
// power of two, so the sums are exact and can be compared with EXPECT_EQ.
TEST_F(PlayerEntity, HoldingRightReachesTheLimitOnTheTwentyThirdTurn) {
    place({40, 100}, {0, 0}, Player::Flying);
    hold(PLIM_BUTTON_RIGHT, true);
    step();
    EXPECT_EQ(p->aim, 0.0) << "no turn at the update of the press";
    step(22);
    EXPECT_EQ(p->aim, 22 * 0.0625);
    step();
    EXPECT_EQ(p->aim, 1.4);
}

// The launch moves 5.0 pixels, then gravity takes 0.1 from each following update: 5.0 + 4.9 + ...
// + 0.1 = 127.5. Positions change by whole pixels, so the half stays in the remainder and the rise
// is 127.
TEST_F(PlayerEntity, FullShotStraightUpRises127Pixels) {
    place({40, kRestY}, {0, 0}, Player::Ready);
    hold(PLIM_BUTTON_A, true);
    // One update for the press and 100 for charging, the last of which fires.
    step(101);
    ASSERT_EQ(p->state, Player::Flying);
    hold(PLIM_BUTTON_A, false);
    double top = p->pos.y;
    // The climb takes about 50 updates, so 200 only bounds the loop in case the speed never turns
    // downward.
    for (int i = 0; i < 200 && p->vel.y <= 0.0; i++) {
        step();
        top = std::min(top, p->pos.y);
    }
    EXPECT_EQ(kRestY - top, 127.0);
}

// The box falls the one free pixel, is stopped by the floor and leaves with -0.6 times its speed,
// 2.0 becoming -1.2. Ready comes an update later, because the state follows from the ground found
// before moving. The speed left then is -1.2 + 0.1 = -1.1.
TEST_F(PlayerEntity, LandingBouncesThenTurnsReady) {
    // One free pixel row under the box; gravity brings vel.y to 2.0.
    place({40, kRestY - 1}, {0.5, 2.0 - 0.1}, Player::Flying);
    step();
    EXPECT_DOUBLE_EQ(p->vel.y, -1.2);
    EXPECT_EQ(p->pos.y, kRestY);
    EXPECT_EQ(p->state, Player::Flying) << "the ground was not under it when the update began";
    EXPECT_EQ(world::playing(2), 1);
    step();
    EXPECT_EQ(p->state, Player::Ready);
    EXPECT_DOUBLE_EQ(p->vel.y, -1.1) << "rising: gravity, not friction";
    EXPECT_EQ(p->vel.x, 0.5);
}

TEST_F(PlayerEntity, SlideLeavesTrailsWhereThePlayerWas) {
    place({40, kRestY}, {1.0, 0}, Player::Ready);
    // Taken after place(), whose own update could create entities. The difference in ids later
    // counts every trail made, including those already gone, which trails() can't do.
    const uint32_t first = Entity::next_id;
    step();
    ASSERT_EQ(trails(), 1);
    const Vec2 before = p->pos;
    const double angle_before = p->angle;
    step();
    // The player holds slot 0 and the first trail slot 1, so the second trail is expected in slot
    // 2.
    const Trail* second = dynamic_cast<Trail*>(game.entities[2]);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->pos.x, before.x);
    EXPECT_EQ(p->pos.x, before.x + 1) << "0.9 + 0.81 carries one pixel";
    EXPECT_EQ(second->angle, angle_before);
    EXPECT_NE(p->angle, angle_before);
    int most = 0;
    for (int i = 0; i < 40; i++) {
        step();
        most = std::max(most, trails());
    }
    // Friction takes a tenth of the speed at each update, so the slide stops leaving trails well
    // within these 42 updates. The living ones stay at 10 or fewer and the last has vanished by
    // the end.
    EXPECT_EQ(Entity::next_id - first, 21u) << "trails made";
    EXPECT_LE(most, 10);
    EXPECT_EQ(trails(), 0);
}

TEST_F(PlayerEntity, LeavesOnlyThroughTheTop) {
    struct Case {
        Vec2 pos;
        bool quits;
    };
    // The quitting case comes last: a quit is never taken back.
    const Case cases[] = {{{40, -4.0}, false}, {{-40, 200}, false}, {{40, 400}, false}, {{40, -5.0}, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "y " << c.pos.y << ", x " << c.pos.x);
        place(c.pos, {0, 0}, Player::Flying);
        EXPECT_FALSE(game.update()) << "the frame of the exit is still drawn";
        EXPECT_EQ(game.quit_requested, c.quits);
        if (c.quits) {
            // The quit requested in one update is reported by the next, which leaves time for a
            // last drawn frame.
            EXPECT_TRUE(game.update());
        }
    }
}

// Draws without updating, so the state set here is the one shown. In Ready the colour runs through
// a cycle in which tick 61 looks like tick 0 again; Flying has one fixed colour whatever the tick.
TEST_F(PlayerEntity, AimLineColourFollowsStateAndTick) {
    struct Case {
        int state;
        uint64_t tick;
        int r, g, b;
    };
    const Case cases[] = {
        {Player::Ready, 0, 255, 255, 254},  {Player::Ready, 15, 127, 255, 126}, {Player::Ready, 30, 0, 255, 255},
        {Player::Ready, 60, 255, 255, 0},   {Player::Ready, 61, 255, 255, 254}, {Player::Flying, 7, 127, 0, 255},
        {Player::Flying, 30, 127, 0, 255},  {Player::Charging, 7, 0, 255, 255},
    };
    p->image = PLIM_ImageLoad("res/player.bmp");
    p->pos = Vec2(100, 100);
    // With the camera at the origin, map positions and screen pixels are the same.
    game.camera.pos = Vec2();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "state " << c.state << " tick " << c.tick);
        p->state = c.state;
        plim_testing_set_tick(c.tick);
        ASSERT_EQ(PLIM_DrawBegin(), 0);
        game.draw();
        // An uncharged line aimed straight up covers y 68 to 90 above a player at (100, 100), so
        // this pixel lies well inside it.
        EXPECT_EQ(world::hex(world::pixel(100, 80)), world::hex(world::rgb(c.r, c.g, c.b)));
        EXPECT_EQ(world::hex(world::pixel(100, 100)), "#FFFFFF") << "the sprite is not tinted";
    }
}

// The line runs from 10 - 5 * charge to 32 - 24 * charge pixels from the player's centre. At
// charge 0.5 that is 7.5 to 20, so aiming left it spans x 92.5, drawn at 93, down to 80.
TEST_F(PlayerEntity, AimLineShrinksTowardThePlayer) {
    struct Case {
        double aim, charge;
        int near_x, near_y, far_x, far_y; // the line's two end pixels
        int before_x, before_y, after_x, after_y;
    };
    const double half_pi = std::acos(0.0);
    const Case cases[] = {
        {0.0, 0.0, 100, 90, 100, 68, 100, 91, 100, 67},
        {0.0, 1.0, 100, 95, 100, 92, 100, 96, 100, 91}, // 96 is the sprite's top row
        {half_pi, 0.0, 110, 100, 132, 100, 109, 100, 133, 100},
        {-half_pi, 0.5, 93, 100, 80, 100, 94, 100, 79, 100}, // 92.5 rounds away from zero
    };
    p->image = PLIM_ImageLoad("res/player.bmp");
    p->pos = Vec2(100, 100);
    p->state = Player::Ready;
    game.camera.pos = Vec2();
    plim_testing_set_tick(30); // cyan line beside a white sprite
    const std::string cyan = world::hex(world::rgb(0, 255, 255));
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "aim " << c.aim << " charge " << c.charge);
        p->aim = c.aim;
        p->charge = c.charge;
        ASSERT_EQ(PLIM_DrawBegin(), 0);
        game.draw();
        EXPECT_EQ(world::hex(world::pixel(c.near_x, c.near_y)), cyan);
        EXPECT_EQ(world::hex(world::pixel(c.far_x, c.far_y)), cyan);
        // The pixels just outside each end must not be cyan, which pins the length exactly;
        // checking the ends alone would accept a longer line.
        EXPECT_NE(world::hex(world::pixel(c.before_x, c.before_y)), cyan);
        EXPECT_NE(world::hex(world::pixel(c.after_x, c.after_y)), cyan);
    }
}

TEST_F(PlayerEntity, FallingForHoursStaysDefined) {
    // An hour of falling off the map passes 2^31 pixels.
    place({40, 2.3e9}, {0, 21600.0}, Player::Flying);
    step();
    EXPECT_EQ(p->pos.y, 2.3e9 + 21600.0);
    EXPECT_FALSE(game.quit_requested);
    ASSERT_EQ(PLIM_DrawBegin(), 0);
    game.draw();
    place({-1e12, -1e12}, {-3, 0}, Player::Flying);
    step();
    EXPECT_TRUE(game.quit_requested) << "far above the top is still above it";
    ASSERT_EQ(PLIM_DrawBegin(), 0);
    game.draw();
}

}  // namespace

namespace {

// A press of R reaches the game as a real key would: through the queue.
void press_restart_key() {
    // Both events are queued before the next update, so the key is not left held afterwards.
    testing_support::push_key(SDL_KEYDOWN, SDL_SCANCODE_R);
    testing_support::push_key(SDL_KEYUP, SDL_SCANCODE_R);
}

}  // namespace

// Rows count from the bottom, starting at 1. The resting centre at y 316 is in row 19 from the
// top, 21 - 19 = 2, and the peak at y 189 in row 11, 21 - 11 = 10. Falling back doesn't lower the
// record.
TEST_F(PlayerEntity, RunCountsShotsAndTheHighestRowFromTheBottom) {
    place({40, kRestY}, {0, 0}, Player::Ready);
    EXPECT_EQ(game.top_row, 2) << "resting on the floor, the second row of 21";
    hold(PLIM_BUTTON_A, true);
    step(101);
    hold(PLIM_BUTTON_A, false);
    step(150);  // up 127 pixels to y 189, row 11 from the top, and back down
    EXPECT_EQ(game.shots, 1u);
    EXPECT_EQ(game.top_row, 10);
    char line[160];
    game.summary(line, sizeof line, 83999);
    // 83999 ms is cut, not rounded, to 83 seconds.
    EXPECT_STREQ(line, "played 1:23, 1 shot fired, highest row 10 of 21, not won");

    place({40, -5.0}, {0, 0}, Player::Flying);  // out through the top
    step();
    game.summary(line, sizeof line, 0);
    // y -5 lies above the topmost row, yet the result is 21, the number of rows in the map. The
    // shot count stays 1 because place() leaves the run's totals alone.
    EXPECT_STREQ(line, "played 0:00, 1 shot fired, highest row 21 of 21, won");
}

// Feeds the totals in directly to check the wording: INT_MIN stands for no row reached, one shot
// is singular, and the hours appear only when needed, 3725000 ms being 1:02:05. Winning is read
// from quit_requested.
TEST_F(PlayerEntity, SummaryLines) {
    struct Case {
        uint64_t ms;
        uint32_t shots;
        int top_row;
        bool won;
        const char* line;
    } cases[] = {
        {0, 0, INT_MIN, false, "played 0:00, 0 shots fired, no row reached, not won"},
        {59999, 2, 1, false, "played 0:59, 2 shots fired, highest row 1 of 21, not won"},
        {3599999, 21, 21, true, "played 59:59, 21 shots fired, highest row 21 of 21, won"},
        {3725000, 1, -3, false, "played 1:02:05, 1 shot fired, highest row -3 of 21, not won"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        game.shots = c.shots;
        game.top_row = c.top_row;
        game.quit_requested = c.won;
        char line[160];
        game.summary(line, sizeof line, c.ms);
        EXPECT_STREQ(line, c.line);
    }
    game.quit_requested = false;
}

// R starts the level again from the file the game was started with, as a
// fresh start would: the table emptied, a new player on the spawn.
TEST_F(PlayerEntity, RestartKeyReloadsTheLevelAndRespawns) {
    place({40, 200}, {1.5, -2.0}, Player::Flying);
    step(3);
    ASSERT_GT(trails(), 0);
    std::vector<std::string> moved = kFloor;
    moved[19] = ".........@......";  // the spawn now in column 9
    world::write_map(moved);
    // Nothing is left at the usual path, so the restart can find the changed level only by going
    // through game.map_path.
    std::rename("res/map.tmj", "other.tmj");
    game.map_path = "other.tmj";
    log.clear();

    press_restart_key();
    step();

    EXPECT_TRUE(log.contains("level restarted")) << log.joined();
    // Fetched again from the table, because p belongs to the run that has just been replaced.
    Player* fresh = dynamic_cast<Player*>(game.entities[0]);
    ASSERT_NE(fresh, nullptr);
    // The centre of column 9 in 16-pixel tiles, 152, where the first map would have given 40.
    EXPECT_EQ(fresh->pos.x, 16 * 9 + 8) << "spawned on the reloaded map";
    EXPECT_EQ(fresh->state, Player::Flying) << "dropping to the floor, as at the start";
    EXPECT_EQ(fresh->vel.x, 0.0);
    EXPECT_EQ(trails(), 0) << "the old run's trails are gone";
    EXPECT_EQ(game.map->get(9, 19), 31);
}

// A file that can't be parsed must not cost the player the level: the same Map object stays in
// use, and a player is still put on its spawn in column 2, at 16 * 2 + 8 = 40.
TEST_F(PlayerEntity, RestartKeepsTheLevelWhenTheFileNoLongerLoads) {
    place({40, 200}, {0, 0}, Player::Flying);
    world::put_file("res/map.tmj", "{ not json");
    const Map* before = game.map;
    press_restart_key();
    step();
    EXPECT_TRUE(log.contains("level restarted")) << log.joined();
    EXPECT_EQ(game.map, before);
    Player* fresh = dynamic_cast<Player*>(game.entities[0]);
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->pos.x, 40.0) << "back on the old map's spawn";
}

// A binding takes precedence over the restart. Only the key-down is sent, so the update sees a
// press of button A, and the unchanged pointer in slot 0 shows that no respawn took place.
TEST_F(PlayerEntity, RestartKeyBoundToAButtonIsThatButton) {
    PLIM_ButtonBind(PLIM_BUTTON_A, SDL_SCANCODE_R);
    place({40, kRestY}, {0, 0}, Player::Ready);
    log.clear();
    testing_support::push_key(SDL_KEYDOWN, SDL_SCANCODE_R);
    step();
    EXPECT_FALSE(log.contains("level restarted")) << log.joined();
    EXPECT_EQ(p->state, Player::Charging) << "R is the action key now";
    EXPECT_EQ(game.entities[0], p);
}
