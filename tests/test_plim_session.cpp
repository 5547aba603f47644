// What a game with menus and saved settings asks of the framework: the keys
// bound to the buttons, the window losing the focus, fullscreen and the
// window's scale at run time, one volume for every sound, and the folders
// beside the executable and in the user's data folder.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include <sys/stat.h>

#include "config.hpp"
#include "event_push.hpp"
#include "plim_internal.h"
#include "support.hpp"

namespace {

using testing_support::FrameworkStarted;
using testing_support::LogCapture;

class Session : public FrameworkStarted {};

TEST_F(Session, ButtonKeyReadsWhatBindSet) {
    EXPECT_EQ(PLIM_ButtonKey(PLIM_BUTTON_A), SDL_SCANCODE_SPACE);
    EXPECT_EQ(PLIM_ButtonKey(PLIM_BUTTON_B), SDL_SCANCODE_C);
    PLIM_ButtonBind(PLIM_BUTTON_LEFT, SDL_SCANCODE_A);
    EXPECT_EQ(PLIM_ButtonKey(PLIM_BUTTON_LEFT), SDL_SCANCODE_A);
    EXPECT_EQ(PLIM_ButtonKey(PLIM_BUTTON_MOUSE_LEFT), SDL_SCANCODE_UNKNOWN);
    EXPECT_EQ(PLIM_ButtonKey(99), SDL_SCANCODE_UNKNOWN);
}

TEST_F(Session, FocusLossOfTheGameWindowLastsOneCycle) {
    SDL_Event ev{};
    ev.type = SDL_WINDOWEVENT;
    ev.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    ev.window.windowID = SDL_GetWindowID(plim.window) + 100;  // another window's
    SDL_PushEvent(&ev);
    PLIM_CycleEvents();
    EXPECT_FALSE(PLIM_FocusLost());
    ev.window.windowID = SDL_GetWindowID(plim.window);
    SDL_PushEvent(&ev);
    PLIM_CycleEvents();
    EXPECT_TRUE(PLIM_FocusLost());
    PLIM_CycleEvents();
    EXPECT_FALSE(PLIM_FocusLost());
}

TEST_F(Session, FullscreenIsSetAndReadAndTheToggleFollowsIt) {
    EXPECT_FALSE(PLIM_IsFullscreen());
    PLIM_SetFullscreen(true);
    EXPECT_TRUE(PLIM_IsFullscreen());
    EXPECT_NE(SDL_GetWindowFlags(plim.window) & SDL_WINDOW_FULLSCREEN_DESKTOP, 0u);
    PLIM_SetFullscreen(true);
    EXPECT_TRUE(PLIM_IsFullscreen());
    PLIM_ToggleFullscreen();
    EXPECT_FALSE(PLIM_IsFullscreen());
    EXPECT_EQ(SDL_GetWindowFlags(plim.window) & SDL_WINDOW_FULLSCREEN_DESKTOP, 0u);
}

TEST_F(Session, WindowScaleResizesTheWindowWithinTheScreen) {
    LogCapture log;
    struct Case {
        uint32_t scale;
        int result, side;
    } cases[] = {{2, 0, 512}, {1, 0, 256}, {0, 0, 256}, {16, 0, 768}, {17, -1, 768}};
    // The dummy driver's screen is 1024 x 768: scale 3 is the most it holds.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scale);
        EXPECT_EQ(PLIM_SetWindowScale(c.scale), c.result);
        int w = 0, h = 0;
        SDL_GetWindowSize(plim.window, &w, &h);
        EXPECT_EQ(w, c.side);
        EXPECT_EQ(h, c.side);
    }
    EXPECT_TRUE(log.contains("window scale 17 is above 16")) << log.joined();
}

TEST_F(Session, VolumeScalesEverySoundAtOnce) {
    EXPECT_EQ(Mix_MasterVolume(-1), MIX_MAX_VOLUME);
    EXPECT_EQ(PLIM_SetVolume(0.5f), 0);
    EXPECT_EQ(Mix_MasterVolume(-1), 64);
    EXPECT_EQ(PLIM_SetVolume(0.0f), 0);
    EXPECT_EQ(Mix_MasterVolume(-1), 0);
    EXPECT_EQ(PLIM_SetVolume(-3.0f), 0) << "below silence is silence";
    EXPECT_EQ(Mix_MasterVolume(-1), 0);
    EXPECT_EQ(PLIM_SetVolume(7.0f), 0);
    EXPECT_EQ(Mix_MasterVolume(-1), MIX_MAX_VOLUME);
}

TEST(SessionPaths, VolumeWithoutAudioIsRefused) {
    LogCapture log;
    EXPECT_EQ(PLIM_SetVolume(1.0f), -1);
    EXPECT_TRUE(log.contains("no audio device open")) << log.joined();
}

TEST(SessionPaths, BasePathNeedsNoInit) {
    char* got = PLIM_BasePath("res/pack.json");
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(std::string(got), testing_support::exe_dir() + "res/pack.json");
    std::free(got);
    EXPECT_EQ(PLIM_BasePath(nullptr), nullptr);
}

// The folder is made on the way, in XDG_DATA_HOME; without any home SDL
// cannot tell where it goes.
TEST(SessionPaths, UserPathIsTheAppsFolderInTheDataHome) {
    testing_support::ScratchDir dir;
    LogCapture log;
    setenv("XDG_DATA_HOME", (dir.path() + "/data").c_str(), 1);
    char* got = PLIM_UserPath("prollo", "records.json");
    ASSERT_NE(got, nullptr) << log.joined();
    EXPECT_EQ(std::string(got), dir.path() + "/data/prollo/records.json");
    std::free(got);
    struct stat st;
    EXPECT_EQ(stat((dir.path() + "/data/prollo").c_str(), &st), 0);
    unsetenv("XDG_DATA_HOME");
    unsetenv("HOME");
    EXPECT_EQ(PLIM_UserPath("prollo", "records.json"), nullptr);
    EXPECT_FALSE(log.lines().empty());
}

}  // namespace
