// The designer's loop: a practice start on a chosen row, and a level that
// follows its file as an editor saves it.
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "Map.hpp"
#include "MapWatch.hpp"
#include "Player.hpp"
#include "Run.hpp"
#include "world_support.hpp"

namespace {

Player* player_of(Game& game) {
    for (Entity* e : game.entities)
        if (Player* p = dynamic_cast<Player*>(e)) return p;
    return nullptr;
}

// Ten rows, counted 1 at the bottom. Floors (a free cell on a solid one,
// the first from the left): row 8 column 0, row 6 column 10 (on the block),
// row 4 column 0, row 3 column 2, row 2 column 0.
const std::vector<std::string> TOWER = {
    "................", // 10
    "................", // 9
    "......@.........", // 8: the spawn, on row 7's ledge
    "#####.#####.####", // 7
    "................", // 6
    "..........#.....", // 5
    "..........#.....", // 4
    "##..............", // 3
    "..#.............", // 2
    "################", // 1
};

class Practice : public ::testing::Test {
protected:
    static void SetUpTestSuite() { world::install_assets(); }
    testing_support::LogCapture log;
    testing_support::ScratchDir dir;
};

TEST_F(Practice, StartsRestingOnTheHighestFloorAtOrBelowTheRow) {
    struct Case {
        int row;
        int column, cell_row; // cell of the start, row counted from the top
    } cases[] = {
        {10, 0, 2}, {9, 0, 2}, {8, 0, 2}, // on the spawn's ledge, left of the spawn
        {7, 10, 4}, {6, 10, 4},           // on the block
        {5, 0, 6},  {4, 0, 6},
        {3, 2, 7},                        // between the wall and the floor's step
        {2, 0, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("--start-row " + std::to_string(c.row));
        ::Run run;
        world::write_map(TOWER);
        run.game.start_row = c.row;
        ASSERT_EQ(run.start(), 0) << log.joined();
        plim_testing_unpace();
        Player* p = player_of(run.game);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->pos.x, 16.0 * c.column + 8.0);
        EXPECT_EQ(p->pos.y, 16.0 * c.cell_row + 12.0);
        // At rest: ready to charge after one update, and nothing moved.
        ASSERT_TRUE(run.step());
        EXPECT_EQ(p->state, Player::Ready);
        EXPECT_EQ(p->pos.y, 16.0 * c.cell_row + 12.0);
        EXPECT_EQ(p->vel.y, 0.0);
        int players = 0;
        for (Entity* e : run.game.entities) players += dynamic_cast<Player*>(e) != nullptr;
        EXPECT_EQ(players, 1) << "the spawn's own player is gone";
    }
}

TEST_F(Practice, ARowTheLevelCannotStartOnIsRefusedBeforeAnyWindow) {
    struct Case {
        std::vector<std::string> rows;
        int row;
        const char* line;
    } cases[] = {
        {TOWER, 11, "row 11 is outside the level (rows 1 to 10)"},
        {TOWER, 1, "no floor to start on at or below row 1"},
        {{"@...............", "................"}, 2, "no floor to start on at or below row 2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        log.clear();
        ::Run run;
        world::write_map(c.rows);
        run.game.start_row = c.row;
        EXPECT_EQ(run.start(), 1);
        EXPECT_TRUE(run.game.start_refused);
        EXPECT_TRUE(log.contains(c.line)) << log.joined();
        EXPECT_EQ(plim_testing_window(), nullptr);
    }
}

TEST_F(Practice, ARestartGoesBackToThePracticeStart) {
    ::Run run;
    world::write_map(TOWER);
    run.game.start_row = 6;
    ASSERT_EQ(run.start(), 0) << log.joined();
    Player* p = player_of(run.game);
    ASSERT_NE(p, nullptr);
    p->pos = Vec2(40.0, 40.0);
    run.game.restart();
    p = player_of(run.game);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->pos.x, 168.0);
    EXPECT_EQ(p->pos.y, 76.0);
}

// The file rewritten the way an editor saves: a new file renamed over it.
void save(const std::vector<std::string>& rows) {
    std::vector<int32_t> cells;
    for (const std::string& row : rows)
        for (char c : row) cells.push_back(c == '#' ? 1 : c == '@' ? 31 : 0);
    world::put_file("res/map.tmj", testing_support::map_json(cells, static_cast<uint32_t>(rows[0].size()),
                                                             static_cast<uint32_t>(rows.size())));
}

void save_text(const std::string& text) { world::put_file("res/map.tmj", text); }

class Watching : public Practice {
protected:
    void SetUp() override {
        world::write_map(TOWER);
        run.add(&watch);
        ASSERT_EQ(run.start(), 0) << log.joined();
        plim_testing_unpace();
        steps(120); // the player has dropped onto the spawn's ledge and rests
    }
    void steps(int n) {
        for (int i = 0; i < n; i++) ASSERT_TRUE(run.step());
    }
    // Within one look of the watch, at most half a second of play.
    void settle() { steps(MapWatch::PERIOD + 1); }

    MapWatch watch;
    ::Run run;
};

TEST_F(Watching, AnEditElsewhereKeepsThePlayerWhereItIs) {
    Player* p = player_of(run.game);
    ASSERT_NE(p, nullptr);
    const Vec2 at = p->pos;
    std::vector<std::string> edited = TOWER;
    edited[0] = "###############.";
    save(edited);
    settle();
    EXPECT_EQ(run.game.map->get(0, 0), 1) << log.joined();
    EXPECT_EQ(player_of(run.game), p);
    EXPECT_EQ(p->pos.x, at.x);
    EXPECT_EQ(p->pos.y, at.y);
    EXPECT_TRUE(log.contains("reloaded res/map.tmj")) << log.joined();
}

TEST_F(Watching, ACellFilledUnderThePlayerPutsItBackOnTheSpawn) {
    Player* p = player_of(run.game);
    ASSERT_NE(p, nullptr);
    p->pos = Vec2(24.0, 140.0); // on the floor at row 2, cell (1, 8)
    std::vector<std::string> edited = TOWER;
    edited[8] = "###.............";
    edited[2] = "................";
    edited[1] = ".......@........"; // the spawn moved too
    save(edited);
    settle();
    p = player_of(run.game);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->pos.x, 16.0 * 7 + 8.0) << log.joined();
    EXPECT_LE(p->pos.y, 44.0) << "on the ledge under the new spawn";
}

TEST_F(Watching, ABrokenSaveOrAMissingFileKeepsTheOldMapAndPlaysOn) {
    const uint32_t height = run.game.map->height;
    save_text("{\"layers\": [");
    settle();
    EXPECT_TRUE(log.contains("res/map.tmj does not load; the old map stays in play")) << log.joined();
    EXPECT_EQ(run.game.map->height, height);
    ASSERT_EQ(unlink("res/map.tmj"), 0);
    settle();
    EXPECT_TRUE(log.contains("res/map.tmj is gone; the old map stays in play")) << log.joined();
    EXPECT_EQ(run.game.map->height, height);
    EXPECT_NE(player_of(run.game), nullptr);
    // Back again, it is read again.
    std::vector<std::string> shorter(TOWER.begin() + 2, TOWER.end());
    save(shorter);
    settle();
    EXPECT_EQ(run.game.map->height, height - 2) << log.joined();
}

}  // namespace
