// The game without options is the game it always was: the same pictures,
// frame for frame, from the same input. The hash below was taken on the
// code before the campaign existed; a change to the bare game's drawing has
// to change it on purpose.
#include <cstdint>
#include <vector>

#include "Run.hpp"
#include "hash.hpp"
#include "event_push.hpp"
#include "world_support.hpp"

namespace {

// The window's whole picture after each of 150 frames: the level scrolls
// in, the player charges, launches, bounces and the trail fades.
TEST(BareGame, DrawsWhatItDrewBefore) {
    world::install_assets({true, true, true, true});
    testing_support::ScratchDir dir;
    world::write_map({"#..............#", "#..............#", "#....##........#", "#..............#",
                      "#..............#", "#.........##...#", "#..............#", "#..............#",
                      "#..............#", "#.......@......#", "################"});
    uint64_t h = hash_start();
    {
        ::Run run;
        ASSERT_EQ(run.start(), 0);
        plim_testing_unpace();
        std::vector<uint8_t> pixels(256 * 256 * 4);
        for (int frame = 0; frame < 150; frame++) {
            if (frame == 20 || frame == 70) testing_support::push_key(SDL_KEYDOWN, SDL_SCANCODE_SPACE);
            if (frame == 21 || frame == 71) testing_support::push_key(SDL_KEYUP, SDL_SCANCODE_SPACE);
            if (frame == 23) testing_support::push_key(SDL_KEYDOWN, SDL_SCANCODE_RIGHT);
            if (frame == 29) testing_support::push_key(SDL_KEYUP, SDL_SCANCODE_RIGHT);
            ASSERT_TRUE(run.step());
            ASSERT_EQ(SDL_RenderReadPixels(plim_testing_renderer(), nullptr, SDL_PIXELFORMAT_RGB888,
                                           pixels.data(), 256 * 4),
                      0)
                << SDL_GetError();
            h = hash_bytes(h, pixels.data(), pixels.size());
        }
        EXPECT_EQ(run.game.shots, 1u);
    }
    EXPECT_EQ(h, 0x5059f9aa66465393ull) << std::hex << "0x" << h;
}

}  // namespace
