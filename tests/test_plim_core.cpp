// Framework start-up and shut-down: refusals and defaults of PLIM_Init, the
// window it opens, what PLIM_Quit releases and logs, and resource paths.
#include "event_push.hpp"
#include "plim_internal.h"
#include "plim_testing.h"
#include "support.hpp"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

using testing_support::exe_dir;
using testing_support::LogCapture;
using testing_support::write_file;

namespace {

// Builds a start-up configuration from the values most cases vary. The empty braces zero the rest,
// such as window_scale, fullscreen and audio_optional, which a test then sets on the returned
// copy.
PLIM_Config config(uint32_t w, uint32_t h, double ratio = 0.0, uint32_t fps = 0,
                   uint32_t tile = 16, const char* title = "t") {
    PLIM_Config c{};
    c.display_width = w;
    c.display_height = h;
    c.target_fps = fps;
    c.tile_size = tile;
    c.title = title;
    c.ratio = ratio;
    return c;
}

// Sets an environment variable for one case and puts the old value back.
class EnvOverride {
public:
    EnvOverride(const char* name, const char* value) : name_(name) {
        const char* old = SDL_getenv(name);
        had_ = old != nullptr;
        // Copied into a string, because the pointer from SDL_getenv may stop being valid once the
        // variable is changed.
        if (had_) old_ = old;
        SDL_setenv(name, value, 1);
    }
    ~EnvOverride() {
        // A variable that did not exist is removed again, not set to an empty value, since code
        // reading it can tell the two apart.
        if (had_) SDL_setenv(name_.c_str(), old_.c_str(), 1);
        else unsetenv(name_.c_str());
    }

private:
    std::string name_, old_;
    bool had_ = false;
};

// Files under the executable's directory, named per process so that cases
// running side by side never read each other's half-written files.
std::string scratch_name(const std::string& name) {
    // The result is ignored on purpose: from the second call on the directory already exists and
    // mkdir fails harmlessly.
    mkdir((exe_dir() + "testimg").c_str(), 0755);
    // The name is relative to the executable's directory, as the loaders expect. Code that writes
    // or removes the file has to put exe_dir() in front.
    return "testimg/core_" + std::to_string(getpid()) + "_" + name;
}

// Writes a single-coloured image of the given size and returns its relative name. It uses EXPECT
// because the fatal ASSERT macros can't be used in a function that returns a value. After a
// failure the caller still gets the name, and its own load then reports the problem.
std::string write_bmp(const std::string& name, int w, int h) {
    std::string rel = scratch_name(name);
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 24, SDL_PIXELFORMAT_RGB24);
    EXPECT_NE(s, nullptr) << SDL_GetError();
    if (!s) return rel;
    SDL_FillRect(s, nullptr, SDL_MapRGB(s->format, 200, 100, 50));
    EXPECT_EQ(SDL_SaveBMP(s, (exe_dir() + rel).c_str()), 0) << SDL_GetError();
    SDL_FreeSurface(s);
    return rel;
}

// Appends the low bytes of v, least significant first, as WAV headers need whatever the machine's
// own byte order. 44100 is 0xAC44, so four bytes come out as 44 AC 00 00.
void put_le(std::string& s, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; i++) s += char((v >> (8 * i)) & 0xFF);
}

// A short mono 16-bit PCM WAV of silence.
std::string write_wav(const std::string& name) {
    std::string rel = scratch_name(name);
    const uint32_t frames = 64, bytes = frames * 2;
    std::string s = "RIFF";
    // The RIFF size counts everything after itself: 4 bytes for WAVE, 24 for the format chunk, 8
    // for the data chunk's header, then the samples. With 64 frames of 2 bytes that is 36 + 128 =
    // 164.
    put_le(s, 36 + bytes, 4);
    s += "WAVEfmt ";
    put_le(s, 16, 4);
    put_le(s, 1, 2);          // PCM
    put_le(s, 1, 2);          // mono
    put_le(s, 44100, 4);
    put_le(s, 44100 * 2, 4);  // bytes per second
    put_le(s, 2, 2);          // bytes per frame
    put_le(s, 16, 2);         // bits per sample
    s += "data";
    put_le(s, bytes, 4);
    // Built from a count, since a string literal would end at its first zero byte.
    s += std::string(bytes, '\0');
    write_file(exe_dir() + rel, s);
    return rel;
}

}  // namespace

// A refused start must leave nothing behind: one message, no window and SDL's video never
// initialised. PLIM_Quit is still allowed afterwards and finds nothing to report.
TEST(PlimInit, RefusesAZeroSideBeforeTouchingSdl) {
    struct Case { uint32_t w, h; const char* message; };
    const Case cases[] = {
        {0, 256, "display_width can't be 0"},
        {0, 0, "display_width can't be 0"},  // the width is checked first
        {256, 0, "display_height can't be 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h));
        LogCapture log;
        EXPECT_EQ(PLIM_Init(config(c.w, c.h)), -1);
        EXPECT_EQ(log.lines(), std::vector<std::string>{c.message}) << log.joined();
        EXPECT_EQ(plim.window, nullptr);
        EXPECT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u);
        log.clear();
        PLIM_Quit();
        EXPECT_TRUE(log.lines().empty()) << log.joined();
    }
}

// Only the missing title is worth a message; a tile size of 0 silently becomes 1. The other checks
// make sure that a start with defaults still creates everything that drawing needs.
TEST(PlimInit, NullTitleAndZeroTileGetDefaults) {
    LogCapture log;
    ASSERT_EQ(PLIM_Init(config(256, 256, 0.0, 60, 0, nullptr)), 0) << log.joined();
    EXPECT_EQ(log.lines(), std::vector<std::string>{"title is NULL, defaulting to 'PLIM'"})
        << log.joined();
    ASSERT_NE(plim.window, nullptr);
    EXPECT_STREQ(SDL_GetWindowTitle(plim.window), "PLIM");
    EXPECT_EQ(plim.config.tile_size, 1u);
    EXPECT_NE(plim.renderer, nullptr);
    EXPECT_NE(plim.target, nullptr);
    EXPECT_NE(plim.points, nullptr);
    EXPECT_EQ(SDL_GetWindowFlags(plim.window) & SDL_WINDOW_RESIZABLE, (Uint32)SDL_WINDOW_RESIZABLE);
    PLIM_Quit();
}

// The caller gives the wanted aspect ratio, and PLIM_Init replaces it in plim.config with the
// factor that stretches the width: ratio / (w / h). For 320 x 240 at 16:9 that is about 1.3333,
// and 320 times it is cut to 426. A ratio of 0 or below means no stretch. The height is never
// changed.
TEST(PlimInit, RatioBecomesStretchFactorAndSizesWindow) {
    struct Case { uint32_t w, h; double ratio; double lo, hi; int win_w; };
    const Case cases[] = {
        {256, 256, 0.0, 1.0, 1.0, 256},
        {256, 256, -3.0, 1.0, 1.0, 256},
        {256, 256, 2.0, 2.0, 2.0, 512},
        // The sides' quotient is single precision, so the factor ends up a
        // hair below 4/3 and below 7/8: 426 and 223 wide.
        {320, 240, 16.0 / 9.0, 1.3333332, 4.0 / 3.0 - 1e-9, 426},
        {256, 224, 1.0, 0.8749999, 0.875 - 1e-9, 223},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h) + " ratio " +
                     std::to_string(c.ratio));
        LogCapture log;
        ASSERT_EQ(PLIM_Init(config(c.w, c.h, c.ratio)), 0) << log.joined();
        EXPECT_GE(plim.config.ratio, c.lo);
        EXPECT_LE(plim.config.ratio, c.hi);
        int w = 0, h = 0;
        SDL_GetWindowSize(plim.window, &w, &h);
        EXPECT_EQ(w, c.win_w);
        EXPECT_EQ(h, (int)c.h);
        PLIM_Quit();
    }
}

// The period is 1000 / fps in whole milliseconds: 60 gives 16, and anything above 1000 gives 0.
// With fps 0 the timing fields are not set at all, which is why they are cleared before each
// start.
TEST(PlimInit, FrameRateGivesWholeMillisecondPeriod) {
    struct Case { uint32_t fps; uint64_t min_dt; };
    const Case cases[] = {{60, 16}, {1000, 1}, {1001, 0}, {0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE("fps " + std::to_string(c.fps));
        plim.min_dt = 0;  // as before any start; PLIM_Quit leaves them be
        plim.next_time = 0;
        ASSERT_EQ(PLIM_Init(config(64, 64, 0.0, c.fps)), 0);
        EXPECT_EQ(plim.min_dt, c.min_dt);
        if (c.fps == 0) EXPECT_EQ(plim.next_time, 0u);
        else EXPECT_LE(plim.next_time, SDL_GetTicks64());
        PLIM_Quit();
    }
}

// Each variable names a driver that doesn't exist, which stops PLIM_Init at a different step. What
// was made before the failure stays in plim, so the window survives a failing renderer, and the
// caller has to run PLIM_Quit even after -1.
TEST(PlimInit, FailingSdlStepLogsSdlErrorAndKeepsWhatItHas) {
    struct Case { const char* var; bool window_made; };
    const Case cases[] = {
        {"SDL_VIDEODRIVER", false},  // SDL_Init
        {"SDL_AUDIODRIVER", false},  // Mix_OpenAudio
        {"SDL_RENDER_DRIVER", true}, // SDL_CreateRenderer
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.var);
        LogCapture log;
        int rc;
        {
            // The inner block puts the variable back as soon as PLIM_Init returns, so a failing
            // assertion below can't leave it set for later tests.
            EnvOverride env(c.var, "no-such-driver");
            rc = PLIM_Init(config(256, 256));
        }
        EXPECT_EQ(rc, -1);
        ASSERT_EQ(log.lines().size(), 1u) << log.joined();
        // SDL keeps its last error until another one replaces it, so the logged text can be
        // compared with it here as long as nothing in between fails in SDL.
        EXPECT_EQ(log.lines()[0], SDL_GetError());
        EXPECT_EQ(plim.window != nullptr, c.window_made);
        EXPECT_EQ(plim.renderer, nullptr);
        log.clear();
        PLIM_Quit();
        EXPECT_TRUE(log.lines().empty()) << log.joined();
        EXPECT_EQ(plim.window, nullptr);
        EXPECT_EQ(plim.basepath, nullptr);
    }
}

TEST(PlimQuit, WithoutInitLogsNothingAndCanRepeat) {
    LogCapture log;
    PLIM_Quit();
    PLIM_Quit();
    EXPECT_TRUE(log.lines().empty()) << log.joined();
    // Called with 0, SDL_WasInit returns the mask of all initialised subsystems, so this covers
    // more than video.
    EXPECT_EQ(SDL_WasInit(0), 0u);
}

TEST(PlimQuit, ReleasesSoundsThenImagesInSlotOrder) {
    ASSERT_EQ(PLIM_Init(config(256, 256)), 0);
    std::string wav = write_wav("a.wav");
    std::string bmp_a = write_bmp("a.bmp", 8, 8);
    std::string bmp_b = write_bmp("b.bmp", 4, 4);
    LogCapture log;
    // Images first, so the order of the lines comes from PLIM_Quit alone.
    ASSERT_EQ(PLIM_ImageLoad(bmp_a.c_str()), 0) << log.joined();
    ASSERT_EQ(PLIM_ImageLoad(bmp_b.c_str()), 1) << log.joined();
    // The same file loaded three times takes three slots, each with its own release line later.
    for (int i = 0; i < 3; i++) ASSERT_EQ(PLIM_SoundLoad(wav.c_str(), 1.0f), i) << log.joined();
    log.clear();

    PLIM_Quit();
    const std::vector<std::string> want = {
        "destroyed sound 0", "destroyed sound 1", "destroyed sound 2",
        "destroyed image 0", "destroyed image 1",
    };
    EXPECT_EQ(log.lines(), want) << log.joined();
    // Goes over the whole image table and not just the two used slots, so a pointer left behind
    // anywhere would show.
    for (const PLIM_Image& img : plim.images) {
        EXPECT_EQ(img.texture, nullptr);
        EXPECT_EQ(img.path, nullptr);
    }
    for (Mix_Chunk* s : plim.sounds) EXPECT_EQ(s, nullptr);
    EXPECT_EQ(plim.points, nullptr);
    EXPECT_EQ(plim.target, nullptr);
    EXPECT_EQ(plim.renderer, nullptr);
    EXPECT_EQ(plim.window, nullptr);
    EXPECT_EQ(plim.basepath, nullptr);
    EXPECT_EQ(plim.images[1].width, 4) << "sizes are left as they were";

    log.clear();
    // The cleared pointers are what make a second call harmless: it finds nothing left to release
    // and logs nothing.
    PLIM_Quit();
    EXPECT_TRUE(log.lines().empty()) << log.joined();

    for (const std::string& rel : {wav, bmp_a, bmp_b}) std::remove((exe_dir() + rel).c_str());
}

// Sets plim.basepath by hand, so no start-up is needed. A null path is checked first and gives
// null; a null base path only costs a message, and the path comes back as it was. No separator is
// added in the join, so the base path has to end in one.
TEST(PlimPathPrefix, JoinsBasePathOrFallsBack) {
    struct Case { const char* basepath; const char* path; const char* want; const char* message; };
    const Case cases[] = {
        {"/opt/game/", "res/map.tmj", "/opt/game/res/map.tmj", nullptr},
        {"/opt/game/", "", "/opt/game/", nullptr},
        {nullptr, "res/map.tmj", "res/map.tmj", "basepath is NULL"},
        {"/opt/game/", nullptr, nullptr, "path is NULL"},
        {nullptr, nullptr, nullptr, "path is NULL"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.basepath ? c.basepath : "(null)") + " + " +
                     (c.path ? c.path : "(null)"));
        // Allocated with SDL's own allocator, to match the SDL_free at the end of the case.
        plim.basepath = c.basepath ? SDL_strdup(c.basepath) : nullptr;
        LogCapture log;
        char* got = PLIM_PathPrefix(c.path);
        if (c.want) {
            ASSERT_NE(got, nullptr);
            EXPECT_STREQ(got, c.want);
            EXPECT_NE(got, c.path) << "always a fresh copy";
        } else {
            EXPECT_EQ(got, nullptr);
        }
        std::vector<std::string> want_log;
        if (c.message) want_log.push_back(c.message);
        EXPECT_EQ(log.lines(), want_log) << log.joined();
        // The caller owns the returned string and releases it with free, which also accepts the
        // null of the refused cases.
        std::free(got);
        SDL_free(plim.basepath);
        // Cleared so that no later PLIM_Quit or test uses the freed string.
        plim.basepath = nullptr;
    }
}

TEST(PlimPathPrefix, UsesTheExecutablesDirectoryAfterInit) {
    ASSERT_EQ(PLIM_Init(config(16, 16)), 0);
    char* got = PLIM_PathPrefix("res/player.bmp");
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(std::string(got), exe_dir() + "res/player.bmp");
    std::free(got);
    PLIM_Quit();
}

// Start-up choices of a player's desktop: the window's scale, its floor,
// fullscreen.
TEST(PlimInit, ScaleAndMinimumSizeShapeTheWindow) {
    // The stretched width is cut to whole pixels before scaling: 320 x 240 at 16:9 gives 426, and
    // twice that is 852, where scaling first would give 853. Scale 0 behaves like 1. A scale too
    // large for the screen is lowered until both sides fit: 256 x 256 fits 1024 x 768 three times,
    // limited by the height. The minimum size is the stretched window at scale 1.
    struct Case { uint32_t w, h; double ratio; uint32_t scale; bool min; int win_w, win_h, min_w, min_h; };
    const Case cases[] = {
        {256, 256, 0.0, 0, false, 256, 256, 0, 0},
        {256, 256, 0.0, 1, true, 256, 256, 256, 256},
        {256, 256, 0.0, 3, true, 768, 768, 256, 256},
        {256, 256, 2.0, 2, true, 1024, 512, 512, 256},  // the stretch is kept at every scale
        {320, 240, 16.0 / 9.0, 2, false, 852, 480, 0, 0},
        // The dummy driver's screen is 1024 x 768: the largest scale that fits.
        {256, 256, 0.0, 16, true, 768, 768, 256, 256},
        {256, 256, 2.0, 16, false, 1024, 512, 0, 0},
        {320, 240, 0.0, 4, false, 960, 720, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("scale " + std::to_string(c.scale) + " ratio " + std::to_string(c.ratio));
        PLIM_Config cfg = config(c.w, c.h, c.ratio);
        cfg.window_scale = c.scale;
        cfg.min_window = c.min;
        ASSERT_EQ(PLIM_Init(cfg), 0);
        int w = 0, h = 0;
        SDL_GetWindowSize(plim.window, &w, &h);
        EXPECT_EQ(w, c.win_w);
        EXPECT_EQ(h, c.win_h);
        SDL_GetWindowMinimumSize(plim.window, &w, &h);
        EXPECT_EQ(w, c.min_w);
        EXPECT_EQ(h, c.min_h);
        if (c.min) {
            // Asks for less than the minimum; SDL is expected to hold the window at the limit set
            // during start-up.
            SDL_SetWindowSize(plim.window, 100, 80);
            SDL_GetWindowSize(plim.window, &w, &h);
            EXPECT_EQ(w, c.min_w) << "shrunk below the picture";
            EXPECT_EQ(h, c.min_h);
        }
        PLIM_Quit();
    }
}

TEST(PlimInit, FullscreenStartsFullscreenAndToggleLeavesIt) {
    PLIM_Config cfg = config(256, 256);
    cfg.fullscreen = true;
    ASSERT_EQ(PLIM_Init(cfg), 0);
    // This flag consists of several bits, so the masked value is compared with the whole flag
    // instead of being tested for nonzero.
    const Uint32 desktop = SDL_WINDOW_FULLSCREEN_DESKTOP;
    EXPECT_EQ(SDL_GetWindowFlags(plim.window) & desktop, desktop);
    PLIM_ToggleFullscreen();
    EXPECT_EQ(SDL_GetWindowFlags(plim.window) & desktop, 0u) << "the first toggle leaves fullscreen";
    PLIM_Quit();
}

// What one run leaves behind must not shape the next, or a fuzz finding
// would replay differently alone than after the run that found it.
TEST(PlimTestingReset, ForgetsFullscreenAndAQuitFromTheBindingWindow) {
    const PLIM_Config cfg = config(256, 256);
    const Uint32 desktop = SDL_WINDOW_FULLSCREEN_DESKTOP;
    ASSERT_EQ(PLIM_Init(cfg), 0);
    PLIM_ToggleFullscreen();
    ASSERT_EQ(SDL_GetWindowFlags(plim.window) & desktop, desktop);
    // F1 opens the binding window, and the quit arrives while it is open. Two events go in but a
    // single one comes out of the poll, and the quit is remembered in plim.menu_quit.
    testing_support::push_key(SDL_KEYDOWN, SDL_SCANCODE_F1);
    testing_support::push_quit();
    ASSERT_EQ(testing_support::poll_all().size(), 1u);
    ASSERT_TRUE(plim.menu_quit);
    // Shut down while still fullscreen and with the quit remembered, which are the two leftovers
    // the reset has to forget.
    PLIM_Quit();

    plim_testing_reset();
    EXPECT_FALSE(plim.menu_quit);
    EXPECT_FALSE(PLIM_ShouldQuit());
    ASSERT_EQ(PLIM_Init(cfg), 0);
    // The toggle switches from a remembered state. Had fullscreen survived the reset, this call
    // would leave fullscreen instead of entering it.
    PLIM_ToggleFullscreen();
    EXPECT_EQ(SDL_GetWindowFlags(plim.window) & desktop, desktop) << "the first toggle of a new run goes fullscreen";
    PLIM_Quit();
    plim_testing_reset();
}

// A desktop without sound: a caller that can do without it starts on SDL's
// dummy device with one line; one that cannot still fails as before.
TEST(PlimInit, NoAudioDeviceStartsSilentWhenAudioIsOptional) {
    // The directory doesn't exist, so the disk driver can start but can't open its output file.
    // That makes the second case fail at a later point than an unknown driver does.
    const std::string unwritable = exe_dir() + "no-such-dir/out.raw";
    struct Case { const char* name; const char* driver; const char* file; };
    const Case cases[] = {
        {"unknown driver", "no-such-driver", nullptr},
        {"device that cannot open", "disk", unwritable.c_str()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EnvOverride driver("SDL_AUDIODRIVER", c.driver);
        EnvOverride file("SDL_DISKAUDIOFILE", c.file ? c.file : "");
        PLIM_Config cfg = config(256, 256);
        {
            LogCapture log;
            // First the same configuration without the option, to prove that the driver really
            // fails here and that the success below comes from audio_optional.
            ASSERT_EQ(PLIM_Init(cfg), -1) << "a caller that needs sound";
            ASSERT_EQ(log.lines().size(), 1u) << log.joined();
            PLIM_Quit();
        }
        cfg.audio_optional = true;
        LogCapture log;
        ASSERT_EQ(PLIM_Init(cfg), 0) << log.joined();
        ASSERT_EQ(log.lines().size(), 1u) << log.joined();
        // rfind with position 0 can match only at the start, so this tests the prefix and leaves
        // SDL's reason after it free to vary.
        EXPECT_EQ(log.lines()[0].rfind("no audio device, playing without sound: ", 0), 0u) << log.lines()[0];
        EXPECT_STREQ(SDL_GetCurrentAudioDriver(), "dummy");
        // Loading and playing still succeed on the dummy device, so callers need no separate path
        // for running without sound.
        EXPECT_EQ(PLIM_SoundLoad(write_wav("silent.wav").c_str(), 1.0f), 0) << log.joined();
        EXPECT_EQ(PLIM_PlaySound(0), 0) << log.joined();
        PLIM_Quit();
        // SDL_GetHint falls back to the environment variable of the same name. It returns the
        // case's driver only if PLIM_Quit has withdrawn the dummy setting; otherwise a later start
        // would be silent even with a working device.
        EXPECT_EQ(SDL_GetHint(SDL_HINT_AUDIODRIVER), std::string(c.driver))
            << "the fallback outlived the run";
    }
}
