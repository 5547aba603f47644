// The player's files: records and settings round trips, a first run, and a
// file that is corrupt, unreadable, unwritable or from another version:
// each said in one line, the game on defaults, and nothing of the player's
// ever lost.
#include <cstdio>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include "Records.hpp"
#include "Settings.hpp"
#include "savefile.hpp"
#include "support.hpp"

namespace {

using testing_support::LogCapture;
using testing_support::ScratchDir;
using testing_support::write_file;

std::string slurp(const std::string& path) {
    std::string s;
    return savefile_slurp(path.c_str(), 1 << 20, &s) == 0 ? s : "<none>";
}

// F_OK asks only whether the name is there, so a folder counts as existing too.
bool exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

// The result of finish is two bits: 1 for a better time, 2 for fewer shots. After 600 frames and 9
// shots, a run of 500 and 12 gives 1, and one of 700 and 4 gives 2. The same run again gives 0,
// since equalling a best does not beat it. No save is called: finish writes the file itself, to
// the path that load was given.
TEST(Records, FirstRunThenBestsKeptAcrossRuns) {
    ScratchDir dir;
    LogCapture log;
    {
        Records r;
        r.load("records.json");
        EXPECT_TRUE(r.levels.empty());
        EXPECT_TRUE(r.writable);
        EXPECT_TRUE(log.lines().empty()) << "a first run says nothing: " << log.joined();
        EXPECT_FALSE(exists("records.json")) << "nothing written before there is something to keep";
        EXPECT_EQ(r.finish(0x1234, "One", 600, 9), 3) << "a first finish is a best of both";
        EXPECT_EQ(r.finish(0x1234, "One", 500, 12), 1) << "faster, more shots";
        EXPECT_EQ(r.finish(0x1234, "One", 700, 4), 2) << "slower, fewer shots";
        EXPECT_EQ(r.finish(0x1234, "One", 700, 4), 0);
    }
    // Saving goes through this temporary name, and a save that worked leaves nothing under it.
    EXPECT_FALSE(exists("records.json.tmp"));
    const std::string text = slurp("records.json");
    EXPECT_NE(text.find("\"format\":\t\"prollo records\""), std::string::npos) << text;
    // The level's 64-bit number is the entry's key, written as 16 hex digits with leading zeros.
    EXPECT_NE(text.find("\"0000000000001234\""), std::string::npos) << text;
    // A second object reads the file, so the values checked below come from disk and not from the
    // memory of the first.
    Records again;
    again.load("records.json");
    const LevelRecord* one = again.find(0x1234);
    ASSERT_NE(one, nullptr);
    // The two bests are kept apart and may come from different runs: 500 frames from the second, 4
    // shots from the third.
    EXPECT_EQ(one->best_frames, 500u);
    EXPECT_EQ(one->fewest_shots, 4u);
    EXPECT_EQ(one->name, "One");
    EXPECT_EQ(again.find(0x999), nullptr);
    EXPECT_TRUE(log.lines().empty()) << log.joined();
}

TEST(Records, EntriesOfOtherLevelsSurviveAndBrokenOnesAreSaidOnce) {
    ScratchDir dir;
    // One good entry and two bad ones: "nothex" is no hex number, and the last has a negative
    // best_frames. That makes the 2 in the logged line.
    write_file("records.json",
               "{\"format\": \"prollo records\", \"version\": 1, \"levels\": {"
               "\"00000000000000aa\": {\"name\": \"Other pack\", \"finished\": true, \"best_frames\": 3, "
               "\"fewest_shots\": 1},"
               "\"nothex\": {\"finished\": true, \"best_frames\": 3, \"fewest_shots\": 1},"
               "\"00000000000000bb\": {\"finished\": true, \"best_frames\": -3, \"fewest_shots\": 1}}}");
    LogCapture log;
    Records r;
    r.load("records.json");
    EXPECT_EQ(log.lines(), std::vector<std::string>{"records.json: 2 level records unreadable and left out"});
    // This save rewrites the file, so the entry for 0xaa lasts only because load kept it in
    // memory, though this run never played that level.
    r.finish(0x1, "New", 10, 2);
    Records again;
    again.load("records.json");
    ASSERT_NE(again.find(0xaa), nullptr);
    EXPECT_EQ(again.find(0xaa)->name, "Other pack");
    EXPECT_NE(again.find(0x1), nullptr);
}

// What is wrong with the file, what is said, where the file ends up.
TEST(Records, FilesThatCannotBeUsedAreSaidOnceAndNeverLost) {
    // Two outcomes are possible. A file that is not of this format is moved aside, which frees its
    // name for a new one. A file of another version, newer or older, stays in place and blocks
    // saving. The format word and the presence of a version come first, so a file without a
    // version counts as not a records file.
    struct Case {
        const char* what;
        std::string text;
        std::string line;
        bool aside;     // moved to records.json.corrupt
        bool writable;  // a new file may be written
    } cases[] = {
        {"not JSON", "{\"format\": \"prollo rec", "records.json is not a JSON object: kept as records.json.corrupt, "
                                                   "playing with defaults", true, true},
        {"empty", "", "records.json is not a JSON object: kept as records.json.corrupt, playing with defaults", true,
         true},
        {"another format word", "{\"format\": \"prollo settings\", \"version\": 1}",
         "records.json is not a \"prollo records\" file: kept as records.json.corrupt, playing with defaults", true,
         true},
        {"no version", "{\"format\": \"prollo records\"}",
         "records.json is not a \"prollo records\" file: kept as records.json.corrupt, playing with defaults", true,
         true},
        {"a newer version", "{\"format\": \"prollo records\", \"version\": 2, \"levels\": {}}",
         "records.json has format version 2, this game reads 1: playing with defaults and leaving it as it is",
         false, false},
        {"an older version", "{\"format\": \"prollo records\", \"version\": 0}",
         "records.json has format version 0, this game reads 1: playing with defaults and leaving it as it is",
         false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new folder for each case, or the .corrupt file of the case before would already hold
        // the name.
        ScratchDir dir;
        write_file("records.json", c.text);
        LogCapture log;
        Records r;
        r.load("records.json");
        EXPECT_EQ(log.lines(), std::vector<std::string>{c.line});
        EXPECT_TRUE(r.levels.empty());
        EXPECT_EQ(r.writable, c.writable);
        EXPECT_EQ(exists("records.json.corrupt"), c.aside);
        if (c.aside) {
            EXPECT_EQ(slurp("records.json.corrupt"), c.text);
        }
        // A finish is what would trigger a save: it must create a new file where that is allowed,
        // and leave the old bytes alone where it is not.
        r.finish(0x5, "Five", 100, 3);
        if (c.writable)
            EXPECT_NE(slurp("records.json").find("0000000000000005"), std::string::npos);
        else
            EXPECT_EQ(slurp("records.json"), c.text) << "left as it was";
    }
}

// Both names must survive: when .corrupt is taken, the next file set aside gets the suffix -2.
TEST(Records, ACorruptFileNeverReplacesAnEarlierCorruptOne) {
    ScratchDir dir;
    write_file("records.json.corrupt", "first");
    write_file("records.json", "second");
    LogCapture log;
    Records r;
    r.load("records.json");
    EXPECT_EQ(slurp("records.json.corrupt"), "first");
    EXPECT_EQ(slurp("records.json.corrupt-2"), "second");
    EXPECT_TRUE(r.writable);
}

TEST(Records, UnreadableAndUnwritableFilesAreSaidOnce) {
    ScratchDir dir;
    {
        // A folder where the file should be cannot be read, and is never
        // written over.
        ASSERT_EQ(mkdir("records.json", 0755), 0);
        LogCapture log;
        Records r;
        r.load("records.json");
        EXPECT_EQ(log.lines(), std::vector<std::string>{"cannot read records.json (Is a directory): playing with "
                                                        "defaults and leaving it as it is"});
        EXPECT_EQ(r.finish(0x5, "Five", 1, 1), 3) << "the run still keeps its records in memory";
        EXPECT_EQ(log.lines().size(), 1u) << "no save is tried: " << log.joined();
    }
    {
        // A good file whose temporary name is taken by a folder: every save
        // fails, and is said once.
        ASSERT_EQ(rmdir("records.json"), 0);
        // Leaves a good file with 1 frame and 1 shot, whose bytes are compared after the failed
        // saves.
        Records first;
        first.load("records.json");
        first.finish(0x5, "Five", 1, 1);
        const std::string before = slurp("records.json");
        ASSERT_EQ(mkdir("records.json.tmp", 0755), 0);
        LogCapture log;
        Records r;
        r.load("records.json");
        EXPECT_TRUE(log.lines().empty()) << log.joined();
        // 0 frames and 0 shots beat the stored 1 and 1, and level 0x6 is new, so both calls have
        // something to save. Both saves fail, yet only the first is logged.
        r.finish(0x5, "Five", 0, 0);
        r.finish(0x6, "Six", 1, 1);
        EXPECT_EQ(log.lines(), std::vector<std::string>{"cannot save records.json: Is a directory"});
        EXPECT_NE(r.find(0x6), nullptr);
        // The failure comes at the temporary file, before the real one is touched.
        EXPECT_EQ(slurp("records.json"), before);
    }
}

TEST(Settings, DefaultsRoundTripAndBadFields) {
    ScratchDir dir;
    LogCapture log;
    Settings s;
    s.load("settings.json");
    EXPECT_EQ(s.volume, 10);
    EXPECT_EQ(s.scale, 1u);
    // Keys are indexed by button in the order left, right, up, down, a, b, so 4 is button A.
    EXPECT_EQ(s.keys[4], SDL_SCANCODE_SPACE);
    EXPECT_FLOAT_EQ(s.loudness(), 1.0f);
    s.volume = 4;
    s.mute = true;
    s.fullscreen = true;
    s.scale = 3;
    s.keys[0] = SDL_SCANCODE_A;
    ASSERT_EQ(s.save(), 0) << log.joined();
    Settings t;
    t.load("settings.json");
    EXPECT_EQ(t.volume, 4);
    EXPECT_TRUE(t.mute);
    // Mute silences without changing the volume: it is still 4, and lifting the mute gives 4 / 10
    // = 0.4.
    EXPECT_FLOAT_EQ(t.loudness(), 0.0f);
    t.mute = false;
    EXPECT_FLOAT_EQ(t.loudness(), 0.4f);
    EXPECT_TRUE(t.fullscreen);
    EXPECT_EQ(t.scale, 3u);
    EXPECT_EQ(t.keys[0], SDL_SCANCODE_A);
    EXPECT_EQ(t.keys[1], SDL_SCANCODE_RIGHT);
    EXPECT_TRUE(log.lines().empty()) << log.joined();

    // Each field is judged alone. Volume 11 is above 10, mute is a number and not a boolean, scale
    // is not whole, left is a key that may not be bound, and four keys are absent. Only fullscreen
    // and right are taken.
    write_file("settings.json", "{\"format\": \"prollo settings\", \"version\": 1, \"volume\": 11, \"mute\": 0, "
                                "\"fullscreen\": true, \"scale\": 2.5, \"keys\": {\"left\": 58, \"right\": 4}}");
    t.load("settings.json");
    EXPECT_EQ(log.lines(), std::vector<std::string>{"settings.json: volume, mute, scale, keys.left, keys.up, "
                                                    "keys.down, keys.a, keys.b missing or out of range, using the "
                                                    "default"});
    // Before this load t held volume 4 and scale 3, so a rejected field goes back to its default
    // and not to the value held before.
    EXPECT_EQ(t.volume, 10);
    EXPECT_TRUE(t.fullscreen);
    EXPECT_EQ(t.scale, 1u);
    EXPECT_EQ(t.keys[0], SDL_SCANCODE_LEFT) << "F1 is never a button";
    EXPECT_EQ(t.keys[1], SDL_SCANCODE_A);
}

TEST(Settings, ACorruptFileIsKeptAside) {
    ScratchDir dir;
    write_file("settings.json", "\x01\x02");
    LogCapture log;
    Settings s;
    s.load("settings.json");
    EXPECT_EQ(log.lines(), std::vector<std::string>{"settings.json is not a JSON object: kept as "
                                                    "settings.json.corrupt, playing with defaults"});
    // With the bad file moved away the name is free, so saving works and the copy set aside keeps
    // its bytes.
    EXPECT_EQ(s.save(), 0);
    EXPECT_EQ(slurp("settings.json.corrupt"), "\x01\x02");
}

// Bindings travel both ways: bind puts the keys onto the framework's buttons, and takeKeys copies
// them back, returning true only if one differs. Right after bind nothing does, hence the false.
TEST(Settings, BindingsGoOntoTheButtonsAndComeBack) {
    Settings s;
    s.keys[PLIM_BUTTON_A] = SDL_SCANCODE_X;
    s.bind();
    EXPECT_EQ(PLIM_ButtonKey(PLIM_BUTTON_A), SDL_SCANCODE_X);
    EXPECT_FALSE(s.takeKeys());
    PLIM_ButtonBind(PLIM_BUTTON_B, SDL_SCANCODE_Z);
    EXPECT_TRUE(s.takeKeys());
    EXPECT_EQ(s.keys[PLIM_BUTTON_B], SDL_SCANCODE_Z);
}

}  // namespace
