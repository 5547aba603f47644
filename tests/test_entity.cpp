// The entity base: ids, map collision by box corners, pixel-step movement
// with a damped bounce, and sprite placement through the camera.
#include <cmath>
#include <limits>

#include "Entity.hpp"
#include "Game.hpp"
#include "world_support.hpp"

namespace {

// Checks an entity against small tile maps: corner lookups around a box centred on pos,
// whole-pixel moves that carry a fraction, conversion to screen coordinates, and drawing. The map
// tests call start() first, set the fields of a local Entity, call its methods with the fixture's
// game and compare numbers. Movement rests on collide, which move_pixel_by_pixel also uses, so the
// long falls compare two paths over the same lookup. Tests that draw call update() first, because
// that gives the entity its image.
class EntityBase : public world::GameFixture {};

// Column 10 is a wall in rows 0..9; row 12 is a floor under columns 0..9.
const std::vector<std::string> kRoom = {
    "..........#.....", "..........#.....", "..........#.....", "..........#.....",
    "..........#.....", "..........#.....", "..........#.....", "..........#.....",
    "..........#.....", "..........#.....", "................", "................",
    "##########......", "................", "................", "................",
};

// The ids 0 and 1 hold only while no other Entity has drawn from the same counter before these
// two.
TEST_F(EntityBase, IdsCountUpFromZeroAndDefaultsAreOneTile) {
    Entity* a = new Entity();
    Entity* b = new Entity();
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->id, 0u);
    EXPECT_EQ(b->id, 1u);
    EXPECT_EQ(a->size.x, 16.0);
    EXPECT_EQ(a->size.y, 16.0);
    EXPECT_EQ(a->pos.x, 0.0);
    EXPECT_EQ(a->vel.y, 0.0);
    EXPECT_EQ(a->remainder.x, 0.0);
    EXPECT_EQ(a->init(), 0);
    delete a;
    delete b;
}

// A move walks the whole part of velocity plus remainder and carries the rest: 2.5 gives 2 pixels
// and 0.5, then 3 pixels and 0. A blocked axis stays at its last free pixel, drops its remainder
// and reverses the velocity times 0.6, so 3 becomes -1.8. A result under 0.25 in size becomes 0:
// 0.4 would give -0.24 and so rests.
TEST_F(EntityBase, MoveStepsWholePixelsAndBounces) {
    start(kRoom);
    struct Case {
        const char* what;
        Vec2 pos, vel, rem;
        int moves;
        Vec2 want_pos, want_vel, want_rem;
        int bounces;
    };
    // At x 151 a 16-pixel box covers 143..158, so one step reaches 159 and the next would enter
    // the wall at 160. At y 184 its lower edge is 191, right above the floor at 192.
    const Case cases[] = {
        {"2.5 right, once", {40, 100}, {2.5, 0}, {0, 0}, 1, {42, 100}, {2.5, 0}, {0.5, 0}, 0},
        {"2.5 right, twice", {40, 100}, {2.5, 0}, {0, 0}, 2, {45, 100}, {2.5, 0}, {0, 0}, 0},
        {"2.5 left truncates toward zero", {40, 100}, {-2.5, 0}, {0, 0}, 1, {38, 100}, {-2.5, 0}, {-0.5, 0}, 0},
        {"3 right, one free pixel, y goes on", {151, 40}, {3, 2}, {0, 0}, 1, {152, 42}, {-1.8, 2}, {0, 0}, 1},
        {"3 left, one free pixel", {185, 40}, {-3, 0}, {0, 0}, 1, {184, 40}, {1.8, 0}, {0, 0}, 1},
        {"0.4 down above the floor, twice", {40, 184}, {0, 0.4}, {0, 0}, 2, {40, 184}, {0, 0.4}, {0, 0.8}, 0},
        {"0.4 down, third move is blocked and rests", {40, 184}, {0, 0.4}, {0, 0}, 3, {40, 184}, {0, 0}, {0, 0}, 1},
        {"stuck in the wall", {168, 40}, {2, 3}, {0.5, 0.5}, 1, {168, 40}, {0, 0}, {0, 0}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Sounds from the previous case may still be playing, and they would be added to this
        // case's bounce count.
        Mix_HaltChannel(-1);
        Entity e;
        e.pos = c.pos;
        e.vel = c.vel;
        e.remainder = c.rem;
        for (int i = 0; i < c.moves; i++) e.move(game);
        EXPECT_EQ(e.pos.x, c.want_pos.x);
        EXPECT_EQ(e.pos.y, c.want_pos.y);
        EXPECT_DOUBLE_EQ(e.vel.x, c.want_vel.x);
        EXPECT_DOUBLE_EQ(e.vel.y, c.want_vel.y);
        EXPECT_NEAR(e.remainder.x, c.want_rem.x, 1e-12);
        EXPECT_NEAR(e.remainder.y, c.want_rem.y, 1e-12);
        EXPECT_EQ(world::playing(2), c.bounces) << "bounce sounds";
    }
}

TEST_F(EntityBase, CollideProbesTheFourCorners) {
    // Solid cells (1,0), (5,1), (7,1), (5,4), (7,4); a spawn at (12,6).
    start({
        ".#..............",
        ".....#.#........",
        "................",
        "................",
        ".....#.#........",
        "................",
        "............@...",
        "................",
    });
    // At -3.7 the left edge is int(-11.7) = -11 and the right edge is that plus 15, which is 4.
    // Truncating 3.3 separately would give 3, and the shift of 12 would then end at 15, one short
    // of the solid cell.
    struct Case {
        Vec2 pos, size;
        int dx, dy;
        unsigned tile;
        bool hit;
    };
    // An 8 x 8 box at (100, 50) spans 96..103 x 46..53; each shift puts
    // exactly one corner one pixel into a solid cell, or stops one short.
    // A 16 x 16 box at (-3.7, 0) spans -11..4 (int() truncates toward zero).
    const Case cases[] = {
        {{100, 50}, {8, 8}, 0, 0, 1, false},
        {{100, 50}, {8, 8}, -1, -15, 1, true}, // left, top into (5,1)
        {{100, 50}, {8, 8}, 0, -15, 1, false},
        {{100, 50}, {8, 8}, -1, -14, 1, false},
        {{100, 50}, {8, 8}, -1, 11, 1, true},  // left, bottom into (5,4)
        {{100, 50}, {8, 8}, 0, 11, 1, false},
        {{100, 50}, {8, 8}, -1, 10, 1, false},
        {{100, 50}, {8, 8}, 9, -15, 1, true},  // right, top into (7,1)
        {{100, 50}, {8, 8}, 8, -15, 1, false},
        {{100, 50}, {8, 8}, 9, -14, 1, false},
        {{100, 50}, {8, 8}, 9, 11, 1, true},   // right, bottom into (7,4)
        {{100, 50}, {8, 8}, 8, 11, 1, false},
        {{100, 50}, {8, 8}, 9, 10, 1, false},
        {{-3.7, 0}, {16, 16}, 11, 0, 1, false},
        {{-3.7, 0}, {16, 16}, 12, 0, 1, true},  // right edge at 16
        {{-3.7, 0}, {16, 16}, 42, 0, 1, true},  // left edge at 31
        {{-3.7, 0}, {16, 16}, 43, 0, 1, false},
        {{200, 104}, {8, 8}, 0, 0, 31, true},   // the value asked for, not solidity
        {{200, 104}, {8, 8}, 0, 0, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "pos (" << c.pos.x << ", " << c.pos.y << ") size " << c.size.x
                                        << " shift (" << c.dx << ", " << c.dy << ") tile " << c.tile);
        Entity e;
        e.pos = c.pos;
        e.size = c.size;
        EXPECT_EQ(e.collide(game, c.tile, c.dx, c.dy), c.hit);
        // Unshifted cases also run with the shift left out, which pins the default arguments to 0.
        if (c.dx == 0 && c.dy == 0) {
            EXPECT_EQ(e.collide(game, c.tile), c.hit);
        }
    }
}

// Halves round away from zero, and rounding comes before the offset: 250.5 becomes 251 and then
// -49, while rounding the sum -49.5 would give -50. The limit of 1 << 30 applies to the final sum,
// as -1e12 with offset -768 still gives exactly -(1 << 30). NaN gives 0.
TEST_F(EntityBase, ScreenCoordRoundsThenAddsTheOffset) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double v;
        int offset, want;
    };
    const Case cases[] = {
        {20.5, 0, 21},   {50.4, -300, -250},       {350.4, -300, 50},
        {-0.5, 0, -1},   {250.5, -300, -49},       {1e12, 0, 1 << 30},
        {-1e12, -768, -(1 << 30)}, {inf, 0, 1 << 30}, {-inf, 0, -(1 << 30)},
        {std::nan(""), 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Entity::screenCoord(c.v, c.offset), c.want) << c.v << " + " << c.offset;
}

TEST_F(EntityBase, DrawCentresTheSpriteThroughTheCamera) {
    start(kRoom);
    Entity e;
    e.update(game); // the placeholder image, 16 x 16 white
    ASSERT_GE(e.image, 0) << log.joined();
    // 20.5 rounds up to 21; 350.4 rounds to 350, and the camera's -300 brings it to 50.
    e.pos = Vec2(20.5, 350.4);
    game.camera.pos = Vec2(0.0, 428.0); // Y() = -300
    ASSERT_EQ(game.camera.Y(), -300);
    ASSERT_EQ(PLIM_DrawBegin(), 0);
    PLIM_DrawSetColor(1.0f, 1.0f, 1.0f);
    e.draw(game.camera);
    // Centre (21, 50): the sprite covers 13..28 x 42..57.
    const struct {
        int x, y;
        bool lit;
    } px[] = {{13, 42, true}, {28, 57, true}, {12, 42, false}, {13, 41, false}, {29, 57, false}, {28, 58, false}};
    for (const auto& p : px)
        EXPECT_EQ(world::pixel(p.x, p.y), p.lit ? 0xFFFFFFu : 0u) << "(" << p.x << ", " << p.y << ")";
}

TEST_F(EntityBase, FarOffPositionsStayDefined) {
    start(kRoom);
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        Vec2 pos, vel, want;
    };
    // These positions do not fit an int in at least one coordinate; 3e9, for one, is above
    // 2147483647. Doubles near 1e12 still hold whole numbers exactly, so the moved positions can
    // be compared without a tolerance.
    const Case cases[] = {
        {{1e12, -1e12}, {1.5, -2.5}, {1e12 + 1, -1e12 - 2}},
        {{-1e12, 1e12}, {-1.0, 3.0}, {-1e12 - 1, 1e12 + 3}},
        {{40, 3e9}, {0, 21600.0}, {40, 3e9 + 21600}},
        {{inf, -inf}, {2.0, 2.0}, {inf, -inf}},
    };
    ASSERT_EQ(PLIM_DrawBegin(), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "(" << c.pos.x << ", " << c.pos.y << ")");
        Entity e;
        e.update(game);
        e.pos = c.pos;
        e.vel = c.vel;
        // Saturated corners land outside the grid, where every cell reads 0.
        EXPECT_FALSE(e.collide(game, 1));
        EXPECT_TRUE(e.collide(game, 0, 0, 1));
        e.move(game);
        EXPECT_EQ(e.pos.x, c.want.x);
        EXPECT_EQ(e.pos.y, c.want.y);
        // No pixel is checked here; the call only has to cope with coordinates far outside the
        // screen.
        e.draw(game.camera);
    }
}

// Entity::move as the plain algorithm has it: one collision test per pixel,
// however far the box is from anything solid.
void move_pixel_by_pixel(Entity& e, const Game& game) {
    if (e.collide(game, 1)) {
        e.vel = Vec2();
        e.remainder = Vec2();
        return;
    }
    // x is finished before y, so the y steps are tested at the x where the first pass ended, even
    // after a bounce.
    for (unsigned axis = 0; axis < 2; axis++) {
        const double total = e.vel[axis] + e.remainder[axis];
        double whole = std::trunc(total);
        e.remainder[axis] = total - whole;
        const double step = whole > 0 ? 1.0 : whole < 0 ? -1.0 : 0.0;
        // whole is an integer and step has its sign, so the countdown lands exactly on 0. An
        // infinite velocity would never get there, so callers must pass finite ones.
        while (whole != 0.0) {
            e.pos[axis] += step;
            if (e.collide(game, 1)) {
                // The step is undone before the bounce, which leaves the box outside the solid
                // cell; otherwise the next move would take the branch for a stuck box and lose its
                // velocity.
                e.pos[axis] -= step;
                e.remainder[axis] = 0.0;
                e.vel[axis] = 0.6 * -e.vel[axis];
                if (std::abs(e.vel[axis]) < 0.25) e.vel[axis] = 0.0;
                break;
            }
            whole -= step;
        }
    }
}

// Below the grid nothing is solid, so the moves there may skip their tests:
// every update of a long fall lands exactly where the pixel-by-pixel path
// does, with the same velocity and remainder. The grid is 16 rows (256 px)
// with a solid top row and a bottom row open from column 5 on; the gravity
// is the player's.
TEST_F(EntityBase, FallingBelowTheGridMovesAsPixelByPixel) {
    start({
        "################", "#..............#", "#..............#", "#..............#",
        "#..............#", "#..............#", "#..............#", "#..............#",
        "#..............#", "#..............#", "#..............#", "#..............#",
        "#..............#", "#..............#", "#..............#", "#####..........#",
    });
    const double two53 = 9007199254740992.0;
    struct Case {
        const char* what;
        Vec2 pos, vel, size;
        double gravity;
        int updates;
    };
    // In the row near 2^53 the sixth update crosses that value. From there adding 1 rounds back to
    // the same double, so the plain path stands still although its velocity grows. A single
    // addition of the whole distance would move on and fail the comparison.
    const Case cases[] = {
        {"out through the open bottom and on for 6000 updates", {120, 200}, {0.3, 0}, {16, 16}, 0.1, 6000},
        {"a trail-sized box", {120, 200}, {0, 0}, {8, 8}, 0.1, 3000},
        {"between whole pixels", {120, 1000.5}, {0, 2.25}, {16, 16}, 0.1, 2000},
        {"a hair's breadth off a whole pixel", {120, 5000.000001}, {0, 3}, {16, 16}, 0.1, 500},
        {"where adding one pixel no longer changes a double", {120, two53 - 40}, {0, 7}, {16, 16}, 0.1, 40},
        {"thrown up from below against the bottom row", {40, 2000}, {0, -60}, {16, 16}, 0.1, 600},
        {"a box thinner than a pixel", {120, 300}, {0, 1}, {16, 0.25}, 0.1, 500},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Entity fast, plain;
        for (Entity* e : {&fast, &plain}) {
            e->pos = c.pos;
            e->vel = c.vel;
            e->size = c.size;
        }
        bool left_the_grid = false;
        for (int i = 0; i < c.updates; i++) {
            fast.vel.y += c.gravity;
            plain.vel.y += c.gravity;
            fast.move(game);
            move_pixel_by_pixel(plain, game);
            // A 16-pixel box has its top edge 8 above pos.y, so beyond 264 it lies wholly below
            // the 256-pixel grid. The flag stays set, since a case may come back up.
            left_the_grid = left_the_grid || fast.pos.y > 16 * 16 + 8;
            // Exact equality is meant: repeated additions of 1 round differently from one large
            // addition, and that difference must not appear. Stopping at the first mismatch names
            // the update where the paths part.
            ASSERT_EQ(fast.pos.x, plain.pos.x) << "update " << i;
            ASSERT_EQ(fast.pos.y, plain.pos.y) << "update " << i;
            ASSERT_EQ(fast.vel.x, plain.vel.x) << "update " << i;
            ASSERT_EQ(fast.vel.y, plain.vel.y) << "update " << i;
            ASSERT_EQ(fast.remainder.x, plain.remainder.x) << "update " << i;
            ASSERT_EQ(fast.remainder.y, plain.remainder.y) << "update " << i;
        }
        EXPECT_TRUE(left_the_grid) << "the case never reached below the grid";
    }
}

}  // namespace
