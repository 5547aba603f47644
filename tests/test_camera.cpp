// Camera offsets and easing.
#include <limits>

#include <gtest/gtest.h>

#include "Camera.hpp"
#include "Game.hpp"
#include "Map.hpp"
#include "world_support.hpp"

namespace {

const double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(Camera, YRoundsHalvesAwayFromZeroAndClamps) {
    // With the view 256 pixels high, the offset is 128 - pos.y, rounded and then held between -768
    // and 0. 128.5 gives -0.5, which rounds to -1, while 127.5 gives a positive offset and is cut
    // to 0. NaN must come out as 0.
    struct Case { double pos_y; int want; } cases[] = {
        {0.0, 0},       {-50.0, 0},     {127.5, 0},     {128.4, 0},
        {128.5, -1},    {130.5, -3},    {200.0, -72},   {895.4, -767},
        {895.5, -768},  {896.0, -768},  {2000.0, -768},
        {1e300, -768},  {-1e300, 0},    {kInf, -768},   {-kInf, 0},
        {kNaN, 0},
    };
    for (const Case& c : cases) {
        // A fresh camera has had no fitCamera call, so the default limit of -768 applies.
        Camera cam;
        cam.pos = Vec2(0.0, c.pos_y);
        EXPECT_EQ(cam.Y(), c.want) << "pos.y " << c.pos_y;
    }
}

TEST(Camera, XIsAlwaysZero) {
    for (double x : {0.0, 12345.6, -1e300, kInf, kNaN}) {
        Camera cam;
        cam.pos = Vec2(x, 500.0);
        EXPECT_EQ(cam.X(), 0) << "pos.x " << x;
    }
}

TEST(Camera, FollowClosesATenthOfTheDistance) {
    Camera cam;
    EXPECT_EQ(cam.pos.x, 0.0);
    EXPECT_EQ(cam.pos.y, 0.0);
    cam.follow(Vec2(50.0, 100.0));
    EXPECT_DOUBLE_EQ(cam.pos.x, 5.0);
    EXPECT_DOUBLE_EQ(cam.pos.y, 10.0);
    // The second step takes a tenth of what is left: 5 + 45 / 10 = 9.5 and 10 + 90 / 10 = 19.
    cam.follow(Vec2(50.0, 100.0));
    EXPECT_DOUBLE_EQ(cam.pos.x, 9.5);
    EXPECT_DOUBLE_EQ(cam.pos.y, 19.0);
}

TEST(Camera, FollowingItsOwnPositionStaysPut) {
    Camera cam;
    cam.pos = Vec2(3.7, -12.25);
    // The distance is zero, so the checks below can compare exactly.
    cam.follow(cam.pos);  // target aliases pos
    EXPECT_EQ(cam.pos.x, 3.7);
    EXPECT_EQ(cam.pos.y, -12.25);
}

// Up to 64 rows the view stops at world y 1024; a taller map lets it follow
// the player down to the map's last row, and no further.
TEST(Camera, TheViewReachesTheBottomOfATallMap) {
    testing_support::ScratchDir dir;
    struct Case {
        // The limit is 256 - 16 * rows once that passes -768: 65 rows give 256 - 1040 = -784, and
        // 198 give -2912. 21 rows still get -768.
        uint32_t rows;
        int lowest;
    } cases[] = {{21, -768}, {64, -768}, {65, -784}, {198, -2912}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.rows) + " rows");
        std::vector<std::string> rows(c.rows, "................");
        world::write_map(rows);
        Game game;
        game.map = new Map("res/map.tmj");
        ASSERT_FALSE(game.map->error);
        game.fitCamera();
        EXPECT_EQ(game.camera.lowest, c.lowest);
        // Far below every map here, so only the limit decides Y().
        game.camera.pos.y = 1e9;
        EXPECT_EQ(game.camera.Y(), c.lowest);
    }
}

}  // namespace
