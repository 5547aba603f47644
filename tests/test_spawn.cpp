// Spawning from the map at start-up: one player per spawn cell, placed on
// the cell's floor line, with the camera on the last one.
#include "Game.hpp"
#include "Map.hpp"
#include "Player.hpp"
#include "world_support.hpp"

namespace {

class Spawning : public world::GameFixture {
protected:
    int occupied() const {
        int n = 0;
        for (Entity* e : game.entities) n += e != nullptr;
        return n;
    }
};

TEST_F(Spawning, FirstPlayerTakesSlotZeroAndIdZero) {
    start({"........", "........", "........", "........", "........", "..@.....", "........"});
    ASSERT_EQ(occupied(), 1);
    Player* p = dynamic_cast<Player*>(game.entities[0]);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->id, 0u);
    EXPECT_EQ(p->pos.x, 40.0);
    EXPECT_EQ(p->pos.y, 87.0);
    EXPECT_EQ(p->size.x, 8.0);
    EXPECT_EQ(p->state, Player::Flying);
    EXPECT_EQ(game.camera.pos.x, 40.0);
    EXPECT_EQ(game.camera.pos.y, 87.0);
    EXPECT_EQ(game.map->get(2, 5), 31) << "the spawn cell keeps its value";
    // The start-up finished: the window is open and the three sounds took ids 0..2.
    EXPECT_NE(plim_testing_window(), nullptr);
    for (int id = 0; id < 3; id++) EXPECT_NE(plim_testing_sound(id), nullptr) << id;
    EXPECT_EQ(plim_testing_sound(3), nullptr);
}

TEST_F(Spawning, EverySpawnCellMakesAPlayerAndTheCameraEndsOnTheLast) {
    struct Case {
        std::vector<std::string> rows;
        std::vector<Vec2> players; // in slot order
    };
    const Case cases[] = {
        {{"........", "...@....", "........", "........", ".@......"}, {{56, 23}, {24, 71}}},
        {{"........", "........", ".@...@.."}, {{24, 39}, {88, 39}}},
        {{"........", "#######."}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.players.size() << " spawns");
        world::write_map(c.rows);
        Game g;
        ASSERT_EQ(g.init(), 0) << log.joined();
        for (size_t i = 0; i < c.players.size(); i++) {
            Player* p = dynamic_cast<Player*>(g.entities[i]);
            ASSERT_NE(p, nullptr) << "slot " << i;
            EXPECT_EQ(p->pos.x, c.players[i].x);
            EXPECT_EQ(p->pos.y, c.players[i].y);
        }
        for (size_t i = c.players.size(); i < Game::SLOTS; i++) EXPECT_EQ(g.entities[i], nullptr) << "slot " << i;
        const Vec2 cam = c.players.empty() ? Vec2() : c.players.back();
        EXPECT_EQ(g.camera.pos.x, cam.x);
        EXPECT_EQ(g.camera.pos.y, cam.y);
    }
}

TEST_F(Spawning, TwoPlayersReadTheSameButtonsAndPullTheCameraInTurn) {
    start({"..........", "..........", "..@....@..", "##########"});
    Mix_AllocateChannels(32);
    Player* a = dynamic_cast<Player*>(game.entities[0]);
    Player* b = dynamic_cast<Player*>(game.entities[1]);
    ASSERT_TRUE(a && b);
    // Both fall onto the floor and come to rest: ready.
    for (int i = 0; i < 60; i++) ASSERT_FALSE(game.update());
    ASSERT_EQ(a->state, Player::Ready);
    ASSERT_EQ(b->state, Player::Ready);
    Mix_HaltChannel(-1);
    plim_testing_hold(PLIM_BUTTON_A, true);
    Camera cam = game.camera;
    ASSERT_FALSE(game.update());
    // Slot order, each after its own move, aiming 51.2 pixels above itself.
    for (const Player* p : {a, b}) cam.follow(p->pos + Vec2(0.0, -51.2));
    EXPECT_EQ(a->state, Player::Charging);
    EXPECT_EQ(b->state, Player::Charging);
    EXPECT_EQ(world::playing(1), 2) << "one charge sound each";
    EXPECT_DOUBLE_EQ(game.camera.pos.x, cam.pos.x);
    EXPECT_DOUBLE_EQ(game.camera.pos.y, cam.pos.y);
}

}  // namespace
