// Frames: the colour byte rule, whole-factor layout of the virtual display
// in the window, window-to-display mapping, pacing and the frame counter.
#include "plim_internal.h"
#include "support.hpp"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

using testing_support::LogCapture;

// The link sends the framework's window clears and presents through here
// (--wrap, see CMakeLists.txt), so that a case can make clears fail as a
// driver would and count what reached the screen.
namespace {
int clears_to_fail = 0;  // the next this many clears fail
int presents = 0;
}  // namespace

extern "C" {
int __real_SDL_RenderClear(SDL_Renderer* renderer);
int __wrap_SDL_RenderClear(SDL_Renderer* renderer) {
    if (clears_to_fail > 0) {
        clears_to_fail--;
        return SDL_SetError("the driver refused the clear");
    }
    return __real_SDL_RenderClear(renderer);
}
void __real_SDL_RenderPresent(SDL_Renderer* renderer);
void __wrap_SDL_RenderPresent(SDL_Renderer* renderer) {
    presents++;
    __real_SDL_RenderPresent(renderer);
}
}

namespace {

PLIM_Config config(uint32_t fps, double ratio = 0.0) {
    PLIM_Config c{};
    c.display_width = 256;
    c.display_height = 256;
    c.target_fps = fps;
    c.tile_size = 16;
    c.title = "t";
    c.ratio = ratio;
    return c;
}

// A started framework for one case; fps 0 keeps frames from sleeping.
class PlimFrame : public ::testing::Test {
protected:
    void start(uint32_t fps = 0, double ratio = 0.0) {
        // The numbers PLIM_Quit leaves behind, as before any start.
        plim.tick = 0;
        plim.next_time = 0;
        plim.min_dt = 0;
        plim.scale = 1.0f;
        plim.off_x = plim.off_y = 0;
        ASSERT_EQ(PLIM_Init(config(fps, ratio)), 0);
    }
    void TearDown() override { PLIM_Quit(); }

    void frame_at(int w, int h) {
        SDL_SetWindowSize(plim.window, w, h);
        ASSERT_EQ(PLIM_DrawBegin(), 0);
        ASSERT_EQ(PLIM_DrawEnd(), 0);
    }
    // 0xRRGGBB of one pixel of the current render target.
    uint32_t pixel(int x, int y) {
        uint32_t p = 0;
        SDL_Rect r = {x, y, 1, 1};
        EXPECT_EQ(SDL_RenderReadPixels(plim.renderer, &r, SDL_PIXELFORMAT_RGB888, &p, 4), 0)
            << SDL_GetError();
        return p & 0xFFFFFF;
    }
};

}  // namespace

TEST_F(PlimFrame, ColorKeepsLowByteOfTruncatedProduct) {
    start();
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case { float c; int byte; };
    const Case cases[] = {
        {1.0f, 255}, {0.5f, 127}, {0.1f, 25}, {0.0f, 0}, {-0.0f, 0},
        {-0.5f, 129}, {-1.0f, 1}, {1.5f, 126}, {2.0f, 254},
        // 25 500 000 = 0x1851960: the wide value is cut to its low byte.
        {100000.0f, 0x60}, {-100000.0f, 0xA0},
        // Far outside int32 and int64; such floats are multiples of 256.
        {1e10f, 0}, {1e30f, 0}, {-1e30f, 0}, {inf, 0}, {-inf, 0}, {nan, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("c = " + std::to_string(c.c));
        ASSERT_EQ(PLIM_DrawSetColor(c.c, 1.0f, -0.5f), 0);
        EXPECT_EQ(plim.color.r, c.byte);
        EXPECT_EQ(plim.color.g, 255);
        EXPECT_EQ(plim.color.b, 129);
        Uint8 r, g, b, a;
        SDL_GetRenderDrawColor(plim.renderer, &r, &g, &b, &a);
        EXPECT_EQ(r, c.byte);
        EXPECT_EQ(a, 255);
    }
}

TEST(PlimColor, FailedSetKeepsStoredColor) {
    plim.color = {1, 2, 3};
    LogCapture log;
    EXPECT_EQ(PLIM_DrawSetColor(1.0f, 1.0f, 1.0f), -1);  // no renderer yet
    ASSERT_EQ(log.lines().size(), 1u) << log.joined();
    EXPECT_EQ(log.lines()[0], SDL_GetError());
    EXPECT_EQ(plim.color.r, 1);
    EXPECT_EQ(plim.color.g, 2);
    EXPECT_EQ(plim.color.b, 3);
    plim.color = {0, 0, 0};
}

TEST_F(PlimFrame, ColorLivesAcrossBeginAndEndTurnsItBlack) {
    start();
    ASSERT_EQ(PLIM_DrawSetColor(1.0f, 0.0f, 0.0f), 0);
    ASSERT_EQ(PLIM_DrawBegin(), 0);
    EXPECT_EQ(pixel(10, 10), 0x000000u) << "begin clears to black";
    EXPECT_EQ(plim.color.r, 255) << "begin leaves the tint alone";

    ASSERT_EQ(PLIM_DrawSetColor(0.0f, 1.0f, 0.0f), 0);
    ASSERT_EQ(PLIM_DrawClear(), 0);
    EXPECT_EQ(pixel(10, 10), 0x00FF00u);
    ASSERT_EQ(PLIM_DrawEnd(), 0);
    EXPECT_EQ(plim.color.r, 0);
    EXPECT_EQ(plim.color.g, 0);
    EXPECT_EQ(plim.color.b, 0);
}

TEST_F(PlimFrame, LayoutIsLargestWholeFactorCentred) {
    start();
    int x = 37, y = -5;
    PLIM_ScreenTransform(&x, &y);
    EXPECT_EQ(x, 37) << "identity before the first frame";
    EXPECT_EQ(y, -5);

    struct Case { int w, h; float scale; int off_x, off_y; };
    const Case cases[] = {
        {800, 600, 2.0f, 144, 44},
        {801, 600, 2.0f, 144, 44},   // 144.5 truncated
        {256, 256, 1.0f, 0, 0},
        {1000, 1000, 3.0f, 116, 116},
        {255, 600, 0.0f, 127, 300},  // too narrow: nothing but black
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h));
        frame_at(c.w, c.h);
        EXPECT_EQ(plim.scale, c.scale);
        EXPECT_EQ(plim.off_x, c.off_x);
        EXPECT_EQ(plim.off_y, c.off_y);
    }
}

TEST_F(PlimFrame, PictureLandsOnItsRectangleInTheWindow) {
    start();
    SDL_SetWindowSize(plim.window, 800, 600);
    ASSERT_EQ(PLIM_DrawBegin(), 0);
    ASSERT_EQ(PLIM_DrawSetColor(1.0f, 1.0f, 1.0f), 0);
    ASSERT_EQ(PLIM_DrawClear(), 0);
    ASSERT_EQ(PLIM_DrawEnd(), 0);
    // The window's back buffer still holds the presented frame: a 512 x 512
    // white square at (144, 44) on black.
    struct Probe { int x, y; uint32_t want; };
    const Probe probes[] = {
        {143, 300, 0x000000}, {144, 300, 0xFFFFFF}, {655, 300, 0xFFFFFF}, {656, 300, 0x000000},
        {400, 43, 0x000000},  {400, 44, 0xFFFFFF},  {400, 555, 0xFFFFFF}, {400, 556, 0x000000},
    };
    for (const Probe& p : probes)
        EXPECT_EQ(pixel(p.x, p.y), p.want) << "at " << p.x << ", " << p.y;
}

// Whatever the last frame left in the window must not survive in the bars.
TEST_F(PlimFrame, BarsAreBlackWhateverTheWindowHeldBefore) {
    start();
    struct Case { int w, h, bar_x, bar_y, pic_x, pic_y; } cases[] = {
        {800, 600, 143, 300, 144, 300},  // bars left and right
        {801, 600, 800, 300, 144, 300},  // the odd column on the right
        {512, 600, 256, 43, 256, 44},    // bars above and below
        {255, 600, 10, 10, -1, -1},      // no picture at all
        {512, 512, -1, -1, 0, 0},        // covered: no bars
        {256, 256, -1, -1, 255, 255},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h));
        SDL_SetWindowSize(plim.window, c.w, c.h);
        // Leave white in the window, as an earlier frame might have.
        ASSERT_EQ(SDL_SetRenderTarget(plim.renderer, nullptr), 0);
        SDL_SetRenderDrawColor(plim.renderer, 255, 255, 255, 255);
        SDL_RenderClear(plim.renderer);
        ASSERT_EQ(PLIM_DrawBegin(), 0);
        ASSERT_EQ(PLIM_DrawSetColor(0.0f, 0.0f, 1.0f), 0);
        ASSERT_EQ(PLIM_DrawClear(), 0);
        ASSERT_EQ(PLIM_DrawEnd(), 0);
        if (c.bar_x >= 0) {
            EXPECT_EQ(pixel(c.bar_x, c.bar_y), 0x000000u) << "bar";
        }
        if (c.pic_x >= 0) {
            EXPECT_EQ(pixel(c.pic_x, c.pic_y), 0x0000FFu) << "picture";
        }
    }
}

// The window is cleared every frame, also where the picture covers all of
// it; a clear that fails ends the frame at once: nothing is shown, the frame
// is not counted, and it neither waits for its deadline nor lays out again.
TEST_F(PlimFrame, FailedWindowClearEndsTheFrame) {
    start(60);
    struct Case { int w, h; } cases[] = {{256, 256}, {512, 512}, {800, 600}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h));
        SDL_SetWindowSize(plim.window, 300, 300);
        ASSERT_EQ(PLIM_DrawBegin(), 0);
        ASSERT_EQ(PLIM_DrawEnd(), 0);  // scale 1 at (22, 22)
        SDL_SetWindowSize(plim.window, c.w, c.h);
        const uint64_t tick = PLIM_GetTick();
        const int presented = presents;

        ASSERT_EQ(PLIM_DrawBegin(), 0);
        clears_to_fail = 1;
        const uint64_t deadline = SDL_GetTicks64() + 2000;
        plim.next_time = deadline;
        LogCapture log;
        EXPECT_EQ(PLIM_DrawEnd(), -1);
        EXPECT_EQ(clears_to_fail, 0) << "the window was not cleared";
        EXPECT_EQ(log.lines(), (std::vector<std::string>{"the driver refused the clear", "PLIM_DrawClear failed"}));
        EXPECT_EQ(presents, presented) << "a frame was presented";
        EXPECT_EQ(PLIM_GetTick(), tick);
        EXPECT_LT(SDL_GetTicks64(), deadline) << "the failed frame waited for its deadline";
        EXPECT_EQ(plim.next_time, deadline);
        EXPECT_EQ(plim.scale, 1.0f);
        EXPECT_EQ(plim.off_x, 22);

        plim.next_time = SDL_GetTicks64();
        ASSERT_EQ(PLIM_DrawBegin(), 0);
        ASSERT_EQ(PLIM_DrawEnd(), 0);
        EXPECT_EQ(presents, presented + 1);
        EXPECT_EQ(PLIM_GetTick(), tick + 1);
    }
    clears_to_fail = 0;
}

TEST_F(PlimFrame, ScreenTransformUndoesTheLayout) {
    start();
    frame_at(800, 600);  // scale 2, offsets (144, 44)
    struct Case { int wx, wy, dx, dy; };
    const Case cases[] = {
        {145, 45, 0, 0},
        {143, 44, 0, 0},    // -0.5 truncates toward zero
        {141, 44, -1, 0},
        {655, 555, 255, 255},
        {799, 599, 327, 277},  // bars map outside the display, unclamped
        {std::numeric_limits<int>::min(), std::numeric_limits<int>::max(),
         (int)((std::numeric_limits<int>::min() - 144.0) / 2), (int)((std::numeric_limits<int>::max() - 44.0) / 2)},
    };
    for (const Case& c : cases) {
        int x = c.wx, y = c.wy;
        PLIM_ScreenTransform(&x, &y);
        EXPECT_EQ(x, c.dx) << "window " << c.wx << ", " << c.wy;
        EXPECT_EQ(y, c.dy) << "window " << c.wx << ", " << c.wy;
    }
    int x = 145;
    PLIM_ScreenTransform(&x, nullptr);
    EXPECT_EQ(x, 0);
    int y = 45;
    PLIM_ScreenTransform(nullptr, &y);
    EXPECT_EQ(y, 0);

    frame_at(255, 600);  // scale 0: coordinates stay as they are
    x = 10, y = 20;
    PLIM_ScreenTransform(&x, &y);
    EXPECT_EQ(x, 10);
    EXPECT_EQ(y, 20);
}

TEST_F(PlimFrame, StretchedDisplayWidensPictureAndMapsBack) {
    start(0, 2.0);  // 256 x 256 shown twice as wide
    frame_at(1024, 600);
    EXPECT_EQ(plim.scale, 2.0f);
    EXPECT_EQ(plim.off_x, 0);
    EXPECT_EQ(plim.off_y, 44);
    int x = 1023, y = 555;
    PLIM_ScreenTransform(&x, &y);
    EXPECT_EQ(x, 255) << "x is divided by the stretch as well";
    EXPECT_EQ(y, 255);
}

TEST_F(PlimFrame, StretchBelowOnePixelStillLaysOut) {
    start(0, 1e-6);  // 256 * 1e-6 rounds to no width at all
    frame_at(300, 256);
    EXPECT_EQ(plim.scale, 1.0f);
    EXPECT_EQ(plim.off_x, 149);
    EXPECT_EQ(plim.off_y, 0);
}

TEST_F(PlimFrame, MousePositionFillsOnlyGivenPointers) {
    start();
    plim.mouse_x = 12;
    plim.mouse_y = -7;
    int x = 0, y = 0;
    PLIM_MousePosition(&x, &y);
    EXPECT_EQ(x, 12);
    EXPECT_EQ(y, -7);
    PLIM_MousePosition(nullptr, nullptr);
}

TEST_F(PlimFrame, TickCountsOnlyPresentedFrames) {
    start();
    for (int i = 0; i < 3; i++) {
        ASSERT_EQ(PLIM_DrawBegin(), 0);
        ASSERT_EQ(PLIM_DrawEnd(), 0);
    }
    EXPECT_EQ(PLIM_GetTick(), 3u);

    LogCapture log;
    // No target to copy: fails at the copy, after the layout was redone.
    SDL_SetWindowSize(plim.window, 800, 600);
    SDL_Texture* target = plim.target;
    plim.target = nullptr;
    EXPECT_EQ(PLIM_DrawEnd(), -1);
    plim.target = target;
    EXPECT_EQ(plim.scale, 2.0f);
    ASSERT_EQ(log.lines().size(), 1u) << log.joined();
    EXPECT_EQ(log.lines()[0], SDL_GetError());

    // No renderer: fails at once and leaves the layout alone.
    log.clear();
    SDL_SetWindowSize(plim.window, 256, 256);
    SDL_Renderer* renderer = plim.renderer;
    plim.renderer = nullptr;
    EXPECT_EQ(PLIM_DrawEnd(), -1);
    plim.renderer = renderer;
    EXPECT_EQ(plim.scale, 2.0f);
    EXPECT_EQ(log.lines().size(), 1u) << log.joined();
    EXPECT_EQ(PLIM_GetTick(), 3u);

    ASSERT_EQ(PLIM_DrawBegin(), 0);
    ASSERT_EQ(PLIM_DrawEnd(), 0);
    EXPECT_EQ(PLIM_GetTick(), 4u);
}

TEST_F(PlimFrame, PacingSleepsToDeadlineOrRestartsFromNow) {
    start(60);
    EXPECT_EQ(plim.min_dt, 16u);
    uint64_t before = plim.next_time;
    ASSERT_EQ(PLIM_DrawBegin(), 0);
    EXPECT_EQ(plim.next_time, before + 16);

    // Early: sleep until the deadline and keep it.
    uint64_t deadline = SDL_GetTicks64() + 30;
    plim.next_time = deadline;
    ASSERT_EQ(PLIM_DrawEnd(), 0);
    EXPECT_GE(SDL_GetTicks64(), deadline);
    EXPECT_EQ(plim.next_time, deadline);

    // Late: no sleep, and the next deadline counts from now.
    ASSERT_EQ(PLIM_DrawBegin(), 0);
    SDL_Delay(5);
    plim.next_time = 1;
    uint64_t t0 = SDL_GetTicks64();
    ASSERT_EQ(PLIM_DrawEnd(), 0);
    uint64_t t1 = SDL_GetTicks64();
    EXPECT_GE(plim.next_time, t0);
    EXPECT_LE(plim.next_time, t1);

    // A frame that cannot start still moves the deadline.
    SDL_Renderer* renderer = plim.renderer;
    plim.renderer = nullptr;
    before = plim.next_time;
    {
        LogCapture log;
        EXPECT_EQ(PLIM_DrawBegin(), -1);
        EXPECT_EQ(log.lines().size(), 1u) << log.joined();
    }
    plim.renderer = renderer;
    EXPECT_EQ(plim.next_time, before + 16);
}

TEST_F(PlimFrame, NoPacingWithoutFrameRate) {
    start(0);
    for (int i = 0; i < 3; i++) {
        ASSERT_EQ(PLIM_DrawBegin(), 0);
        ASSERT_EQ(PLIM_DrawEnd(), 0);
    }
    EXPECT_EQ(plim.next_time, 0u);
    EXPECT_EQ(plim.min_dt, 0u);
}

TEST_F(PlimFrame, FullscreenToggleTwiceIsWindowedAgain) {
    start();
    const Uint32 desktop = SDL_WINDOW_FULLSCREEN_DESKTOP;
    EXPECT_EQ(SDL_GetWindowFlags(plim.window) & desktop, 0u);
    PLIM_ToggleFullscreen();
    EXPECT_EQ(SDL_GetWindowFlags(plim.window) & desktop, desktop);
    PLIM_ToggleFullscreen();
    EXPECT_EQ(SDL_GetWindowFlags(plim.window) & desktop, 0u);
}
