// Trails: nine drawn frames with a fading tint, never moving, drawn under
// the player, and their slot free again once they are gone.
#include "Game.hpp"
#include "Player.hpp"
#include "Trail.hpp"
#include "world_support.hpp"

namespace {

class TrailEntity : public world::GameFixture {
protected:
    void SetUp() override { start({"................", "................"}); } // no spawn: an empty table

    Trail* make_trail(Vec2 pos) {
        Trail* t = new Trail();
        EXPECT_EQ(t->init(), 0);
        t->pos = pos;
        return t;
    }
};

TEST_F(TrailEntity, FadesOverNineFramesWithoutMovingThenFreesItsSlot) {
    // Bytes after each update: red wraps from the negative component.
    const uint32_t tint[9] = {
        world::rgb(27, 229, 255),  world::rgb(52, 204, 255), world::rgb(78, 178, 255),
        world::rgb(103, 153, 255), world::rgb(129, 127, 255), world::rgb(154, 102, 255),
        world::rgb(180, 76, 255),  world::rgb(205, 51, 255),  world::rgb(231, 25, 255),
    };
    Trail* t = make_trail(Vec2(100, 100));
    t->vel = Vec2(3, -2); // its own update never moves it, whatever vel says
    ASSERT_EQ(game.entityAppend(t), 0);
    int frames = 0;
    for (int update = 1; update <= 12; update++) {
        ASSERT_FALSE(game.update());
        if (!game.entities[0]) break;
        SCOPED_TRACE(testing::Message() << "after update " << update);
        EXPECT_EQ(t->pos.x, 100.0);
        EXPECT_EQ(t->pos.y, 100.0);
        ASSERT_EQ(PLIM_DrawBegin(), 0);
        game.draw();
        frames++;
        // 8 x 8 centred on (100, 100): 96..103.
        EXPECT_EQ(world::hex(world::pixel(100, 100)), world::hex(tint[update - 1]));
        EXPECT_EQ(world::hex(world::pixel(96, 103)), world::hex(tint[update - 1]));
        EXPECT_EQ(world::pixel(95, 100), 0u);
        EXPECT_EQ(world::pixel(100, 104), 0u);
    }
    EXPECT_EQ(frames, 9);
    EXPECT_EQ(game.entities[0], nullptr) << "deleted by its tenth update";
    Trail* next = make_trail(Vec2(0, 0));
    EXPECT_EQ(game.entityAppend(next), 0);
    EXPECT_EQ(game.entities[0], next) << "the slot is free again";
}

TEST_F(TrailEntity, DrawnUnderThePlayerFromAnEarlierSlot) {
    Player* p = new Player();
    ASSERT_EQ(p->init(), 0);
    p->pos = Vec2(60, 60);
    p->state = Player::Flying;
    p->image = PLIM_ImageLoad("res/player.bmp");
    ASSERT_EQ(game.entityAppend(p), 0); // slot 0
    Trail* t = make_trail(Vec2(60, 60));
    t->image = PLIM_ImageLoad("res/player.bmp");
    ASSERT_EQ(game.entityAppend(t), 0); // slot 1, after the player
    game.camera.pos = Vec2();
    ASSERT_EQ(PLIM_DrawBegin(), 0);
    game.draw();
    EXPECT_EQ(world::hex(world::pixel(60, 60)), "#FFFFFF") << "the untinted player covers the trail";
}

}  // namespace
