// Framework resources: the image table with its by-path lookup, the sound
// table with chunk volumes, playing sounds, music replacing music, and one
// run through the disk audio driver to hear a sound reach the output.
#include "plim_internal.h"
#include "support.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>

#include <sys/stat.h>

using testing_support::exe_dir;
using testing_support::LogCapture;
using testing_support::write_file;

namespace {

// Mono 16-bit PCM at 44100 Hz: a square wave of the given amplitude with a
// period of 100 frames (441 Hz); amplitude 0 gives silence.
std::string wav(int frames, int16_t amplitude) {
    std::string samples;
    for (int i = 0; i < frames; i++)
        testing_support::put_le16(samples, uint16_t(i % 100 < 50 ? amplitude : -amplitude));
    return testing_support::wav_mono(44100, 16, samples);
}

std::string read_all(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::atomic<int> music_halts{0};
void count_halt() { music_halts++; }

// Counts SDL's own allocations made on the main thread, forwarding every
// call to the allocator that was in place, so blocks from before and after
// the swap can be freed by either.
struct SdlAllocCounter {
    static inline SDL_malloc_func real_malloc;
    static inline SDL_calloc_func real_calloc;
    static inline SDL_realloc_func real_realloc;
    static inline SDL_free_func real_free;
    static inline SDL_threadID main_thread;
    static inline std::atomic<long> calls{0};

    static void note() {
        if (SDL_ThreadID() == main_thread) calls++;
    }
    static void* m(size_t n) { note(); return real_malloc(n); }
    static void* c(size_t k, size_t n) { note(); return real_calloc(k, n); }
    static void* r(void* p, size_t n) { note(); return real_realloc(p, n); }
    static void f(void* p) { real_free(p); }

    SdlAllocCounter() {
        SDL_GetMemoryFunctions(&real_malloc, &real_calloc, &real_realloc, &real_free);
        main_thread = SDL_ThreadID();
        calls = 0;
        SDL_SetMemoryFunctions(m, c, r, f);
    }
    ~SdlAllocCounter() { SDL_SetMemoryFunctions(real_malloc, real_calloc, real_realloc, real_free); }
};

// Starts the framework headless, with the files of one case in a folder of
// its own beside the executable (cases run in parallel processes).
class Media : public ::testing::Test {
protected:
    std::string rel;   // folder relative to the executable's dir, with '/'
    std::string full;  // the same folder, absolute

    void SetUp() override {
        rel = std::string("media-") + ::testing::UnitTest::GetInstance()->current_test_info()->name() + "/";
        full = exe_dir() + rel;
        std::system(("rm -rf '" + full + "'").c_str());
        ASSERT_EQ(mkdir(full.c_str(), 0755), 0) << full;
    }
    void start() {
        PLIM_Config c = {256, 256, 60, 16, "media", 0.0, false, 0, false, false, false};
        ASSERT_EQ(PLIM_Init(c), 0) << SDL_GetError();
    }
    void TearDown() override {
        PLIM_Quit();
        std::system(("rm -rf '" + full + "'").c_str());
    }

    void bmp(const std::string& name, int w, int h) {
        SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
        ASSERT_NE(s, nullptr);
        SDL_FillRect(s, nullptr, 0xFF336699);
        ASSERT_EQ(SDL_SaveBMP(s, (full + name).c_str()), 0) << SDL_GetError();
        SDL_FreeSurface(s);
    }
};

TEST_F(Media, RepeatedImagePathIsFoundWithoutTouchingAnything) {
    start();
    bmp("a.bmp", 24, 8);
    std::string path = rel + "a.bmp";
    char caller[256];
    SDL_strlcpy(caller, path.c_str(), sizeof caller);

    ASSERT_EQ(PLIM_ImageLoad(caller), 0);
    EXPECT_EQ(plim.images[0].width, 24);
    EXPECT_EQ(plim.images[0].height, 8);
    SDL_BlendMode mode = SDL_BLENDMODE_NONE;
    SDL_GetTextureBlendMode(plim.images[0].texture, &mode);
    EXPECT_EQ(mode, SDL_BLENDMODE_BLEND);
    SDL_Texture* texture = plim.images[0].texture;

    // The table keeps its own copy: the caller may reuse its buffer.
    caller[0] = 'X';
    EXPECT_STREQ(plim.images[0].path, path.c_str());

    // Gone from disk, no renderer, no base path: a lookup that read the
    // file, made a texture or built the full path would fail or log.
    ASSERT_EQ(std::remove((full + "a.bmp").c_str()), 0);
    SDL_Renderer* renderer = plim.renderer;
    char* basepath = plim.basepath;
    plim.renderer = nullptr;
    plim.basepath = nullptr;
    long sdl_allocs;
    {
        LogCapture log;
        SdlAllocCounter counter;
        for (int i = 0; i < 1000; i++) ASSERT_EQ(PLIM_ImageLoad(path.c_str()), 0);
        sdl_allocs = SdlAllocCounter::calls;
        EXPECT_TRUE(log.lines().empty()) << log.joined();
    }
    plim.renderer = renderer;
    plim.basepath = basepath;
    EXPECT_EQ(sdl_allocs, 0) << "SDL allocations in 1000 repeated loads";
    EXPECT_EQ(plim.images[0].texture, texture);
    EXPECT_EQ(plim.images[1].texture, nullptr);
}

TEST_F(Media, ImagePathsCompareExactly) {
    start();
    bmp("a.bmp", 16, 16);
    bmp("A.bmp", 16, 16);
    struct { std::string path; int id; } cases[] = {
        {rel + "a.bmp", 0},
        {rel + "A.bmp", 1},    // letter case makes another image
        {"./" + rel + "a.bmp", 2}, // so does a leading "./", same file or not
        {rel + "a.bmp", 0},
        {"./" + rel + "a.bmp", 2},
        {rel + "A.bmp", 1},
    };
    for (const auto& c : cases) EXPECT_EQ(PLIM_ImageLoad(c.path.c_str()), c.id) << c.path;
    EXPECT_EQ(plim.images[3].texture, nullptr);
}

TEST_F(Media, ImageTableHoldsThirtyTwo) {
    start();
    bmp("i.bmp", 16, 16);
    // 32 different paths to one file: "./" prefixes never normalise away.
    auto path = [&](int n) {
        std::string p;
        for (int k = 0; k < n; k++) p += "./";
        return p + rel + "i.bmp";
    };
    for (int n = 0; n < 32; n++) ASSERT_EQ(PLIM_ImageLoad(path(n).c_str()), n) << path(n);

    LogCapture log;
    EXPECT_EQ(PLIM_ImageLoad(path(32).c_str()), -1);
    EXPECT_EQ(log.lines(), std::vector<std::string>{"reached image limit (32)"});
    log.clear();
    for (int n : {31, 0, 17}) EXPECT_EQ(PLIM_ImageLoad(path(n).c_str()), n) << path(n);
    EXPECT_TRUE(log.lines().empty()) << log.joined();
}

TEST_F(Media, UnreadableImageLogsCallersPathAndLeavesSlotFree) {
    start();
    bmp("ok.bmp", 16, 16);
    write_file(full + "junk.bmp", "this is not a bitmap");
    ASSERT_EQ(PLIM_ImageLoad((rel + "ok.bmp").c_str()), 0);

    for (const char* name : {"missing.bmp", "junk.bmp"}) {
        std::string path = rel + name;
        LogCapture log;
        EXPECT_EQ(PLIM_ImageLoad(path.c_str()), -1) << name;
        ASSERT_EQ(log.lines().size(), 1u) << log.joined();
        // The relative path as given, then SDL's reason (never empty).
        std::string want = path + ": " + SDL_GetError();
        EXPECT_EQ(log.lines()[0], want);
        EXPECT_GT(want.size(), path.size() + 2);
        EXPECT_EQ(plim.images[1].texture, nullptr);
        EXPECT_EQ(plim.images[1].path, nullptr);
    }
    bmp("late.bmp", 16, 16);
    EXPECT_EQ(PLIM_ImageLoad((rel + "late.bmp").c_str()), 1);
    EXPECT_EQ(PLIM_ImageLoad((rel + "missing.bmp").c_str()), -1);
}

TEST_F(Media, SoundVolumeIsTruncatedToMixerScale) {
    start();
    write_file(full + "s.wav", wav(441, 8000));
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // The mixer leaves a chunk at its default 128 for a negative volume and
    // caps anything above 128; far outside the int range the conversion must
    // still be defined, and not-a-number mutes.
    struct { float volume; int chunk_volume; } cases[] = {
        {1.0f, 128}, {0.25f, 32}, {std::nextafter(1.0f, 0.0f), 127}, {0.5f, 64},
        {0.0f, 0}, {-0.001f, 0}, {-0.5f, 128}, {2.0f, 128},
        {1e30f, 128}, {-1e30f, 128}, {inf, 128}, {-inf, 128}, {nan, 0},
    };
    int expect_id = 0;
    for (const auto& c : cases) {
        int id = PLIM_SoundLoad((rel + "s.wav").c_str(), c.volume);
        ASSERT_EQ(id, expect_id++) << "same file, new slot every time";
        EXPECT_EQ(Mix_VolumeChunk(plim.sounds[id], -1), c.chunk_volume) << "volume " << c.volume;
    }
}

TEST_F(Media, SoundTableHoldsSixtyFour) {
    start();
    write_file(full + "s.wav", wav(64, 8000));
    std::string path = rel + "s.wav";
    for (int i = 0; i < 64; i++) ASSERT_EQ(PLIM_SoundLoad(path.c_str(), 1.0f), i);
    LogCapture log;
    EXPECT_EQ(PLIM_SoundLoad(path.c_str(), 1.0f), -1);
    EXPECT_EQ(log.lines(), std::vector<std::string>{"reached sounds limit (64)"});
}

TEST_F(Media, FailedSoundLoadLogsCallersPathAndLeavesSlotEmpty) {
    start();
    write_file(full + "junk.wav", "RIFF nonsense");
    write_file(full + "s.wav", wav(64, 8000));
    for (const char* name : {"missing.wav", "junk.wav"}) {
        std::string path = rel + name;
        LogCapture log;
        EXPECT_EQ(PLIM_SoundLoad(path.c_str(), 1.0f), -1) << name;
        ASSERT_EQ(log.lines().size(), 1u) << log.joined();
        EXPECT_EQ(log.lines()[0], path + ": " + SDL_GetError());
        EXPECT_EQ(plim.sounds[0], nullptr);
    }
    EXPECT_EQ(PLIM_SoundLoad((rel + "s.wav").c_str(), 1.0f), 0);
}

TEST_F(Media, PlaySoundRefusesWhatIsNotLoaded) {
    start();
    write_file(full + "s.wav", wav(64, 8000));
    ASSERT_EQ(PLIM_SoundLoad((rel + "s.wav").c_str(), 1.0f), 0);
    ASSERT_EQ(PLIM_SoundLoad((rel + "s.wav").c_str(), 1.0f), 1);
    // Music sits right after the sound table: id 64 read as a slot would
    // find it there instead of null.
    write_file(full + "m.wav", wav(4410, 4000));
    ASSERT_EQ(PLIM_PlayMusic((rel + "m.wav").c_str(), -1), 0);
    struct { int id; int result; const char* line; } cases[] = {
        {-1, -1, "id is negative"},
        {INT32_MIN, -1, "id is negative"},
        {64, -1, "no sound with id 64"},
        {INT32_MAX, -1, "no sound with id 2147483647"},
        {2, -1, "no sound with id 2"},
        {63, -1, "no sound with id 63"},
        {0, 0, nullptr},
        {1, 0, nullptr},
    };
    for (const auto& c : cases) {
        LogCapture log;
        EXPECT_EQ(PLIM_PlaySound(c.id), c.result) << "id " << c.id;
        std::vector<std::string> want;
        if (c.line) want.push_back(c.line);
        EXPECT_EQ(log.lines(), want) << "id " << c.id;
    }
}

TEST_F(Media, PlaySoundFailsWhenEveryChannelIsBusy) {
    start();
    write_file(full + "long.wav", wav(44100 * 5, 8000));
    ASSERT_EQ(PLIM_SoundLoad((rel + "long.wav").c_str(), 1.0f), 0);
    const int channels = Mix_AllocateChannels(-1);
    for (int i = 0; i < channels; i++) ASSERT_EQ(PLIM_PlaySound(0), 0) << "channel " << i;
    LogCapture log;
    EXPECT_EQ(PLIM_PlaySound(0), -1);
    ASSERT_EQ(log.lines().size(), 1u) << log.joined();
    EXPECT_EQ(log.lines()[0], SDL_GetError());
}

TEST_F(Media, MusicReplacesMusic) {
    start();
    write_file(full + "one.wav", wav(44100, 4000));      // 1 s
    write_file(full + "two.wav", wav(44100 / 2, 4000));  // 0.5 s
    music_halts = 0;
    Mix_HookMusicFinished(count_halt);

    ASSERT_EQ(PLIM_PlayMusic((rel + "one.wav").c_str(), -1), 0);
    ASSERT_NE(plim.music, nullptr);
    EXPECT_TRUE(Mix_PlayingMusic());
    EXPECT_NEAR(Mix_MusicDuration(plim.music), 1.0, 0.01);
    EXPECT_EQ(music_halts, 0);

    ASSERT_EQ(PLIM_PlayMusic((rel + "two.wav").c_str(), -1), 0);
    EXPECT_EQ(music_halts, 1) << "the first music is halted before the second loads";
    ASSERT_NE(plim.music, nullptr);
    EXPECT_NEAR(Mix_MusicDuration(plim.music), 0.5, 0.01);
    EXPECT_TRUE(Mix_PlayingMusic());

    EXPECT_EQ(PLIM_SetMusicVolume(0.25f), 0);
    EXPECT_EQ(Mix_VolumeMusic(-1), 32);

    PLIM_StopMusic();
    EXPECT_EQ(music_halts, 2);
    EXPECT_EQ(plim.music, nullptr);
    EXPECT_FALSE(Mix_PlayingMusic());
    Mix_HookMusicFinished(nullptr);
}

TEST_F(Media, MissingMusicLogsCallersPathAndStopsTheOld) {
    start();
    write_file(full + "one.wav", wav(44100, 4000));
    ASSERT_EQ(PLIM_PlayMusic((rel + "one.wav").c_str(), 0), 0);
    std::string path = rel + "none.wav";
    LogCapture log;
    EXPECT_EQ(PLIM_PlayMusic(path.c_str(), 0), -1);
    ASSERT_EQ(log.lines().size(), 1u) << log.joined();
    EXPECT_EQ(log.lines()[0], path + ": " + SDL_GetError());
    EXPECT_EQ(plim.music, nullptr);
    EXPECT_FALSE(Mix_PlayingMusic());
}

TEST_F(Media, StopMusicWithNothingLoaded) {
    LogCapture log;
    PLIM_StopMusic();  // not even started
    start();
    PLIM_StopMusic();
    PLIM_StopMusic();
    EXPECT_EQ(plim.music, nullptr);
    EXPECT_TRUE(log.lines().empty()) << log.joined();
}

// The dummy driver throws the mix away; the disk driver writes it to a file.
class DiskAudio : public Media {
protected:
    // Loudest 16-bit sample the device wrote in about 0.4 s, with or without
    // a loud tone played at the start.
    int loudest_output(bool play) {
        const std::string out = full + "mix.raw";
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", out.c_str(), 1);
        start();
        if (HasFatalFailure()) return -1;
        write_file(full + "tone.wav", wav(44100 / 5, 20000));
        EXPECT_EQ(PLIM_SoundLoad((rel + "tone.wav").c_str(), 1.0f), 0);
        if (play) {
            EXPECT_EQ(PLIM_PlaySound(0), 0);
        }
        SDL_Delay(400);
        PLIM_Quit();  // closing the device flushes the file

        const std::string raw = read_all(out);
        EXPECT_GT(raw.size(), 44100u) << "a few buffers of output at least";
        int peak = 0;
        for (size_t i = 0; i + 1 < raw.size(); i += 2) {
            int16_t s = int16_t(uint8_t(raw[i]) | uint8_t(raw[i + 1]) << 8);
            peak = std::max(peak, std::abs(int(s)));
        }
        return peak;
    }
};

TEST_F(DiskAudio, PlayedSoundReachesTheOutput) {
    EXPECT_GT(loudest_output(true), 5000);
}

TEST_F(DiskAudio, NothingPlayedStaysSilent) {
    EXPECT_EQ(loudest_output(false), 0);
}

}  // namespace
