// The command line: each option, their GNU forms, and every way to get one
// wrong, with what goes to which stream and the exit code.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "options.hpp"

namespace {

// What one run of the parser produced. The paths inside options are borrowed pointers to strings
// that parse keeps, so they hold only until parse is called again.
struct Parsed {
    int result;
    Options options;
    std::string out, err;
};

// Takes over the stream: rewinds it, since the parser has left the position at the end of its
// writing, reads it to the end and closes it. The caller must not use f afterwards.
std::string slurp(FILE* f) {
    std::string s;
    std::rewind(f);
    // An int, not a char, so that EOF stays distinct from a byte of value 0xFF.
    int c;
    while ((c = std::fgetc(f)) != EOF) s += static_cast<char>(c);
    std::fclose(f);
    return s;
}

// Runs options_parse as main would, with temporary files in place of stdout and stderr so the
// tests can tell which stream each text went to.
Parsed parse(std::vector<std::string> args) {
    args.insert(args.begin(), "prollo");
    std::vector<char*> argv;
    // The pointers lead into the strings held by args, so args must not be altered from here until
    // the paths have been copied. That is why the program name is inserted first.
    for (std::string& a : args) argv.push_back(&a[0]);
    // C promises main a null at argv[argc]. It is added to the vector but not counted in the argc
    // passed below.
    argv.push_back(nullptr);
    Parsed p;
    FILE* out = std::tmpfile();
    FILE* err = std::tmpfile();
    p.result = options_parse(static_cast<int>(args.size()), argv.data(), &p.options, out, err);
    p.out = slurp(out);
    p.err = slurp(err);
    // The paths point into argv; keep copies before the strings go.
    static std::string map, pack, record, replay;
    // Copied without a null check, so options.map must be set even when no --map was given; the
    // tests expect res/map.tmj then. The static strings are overwritten by the next call, so a
    // test has to check the paths of one result before it parses again.
    map = p.options.map;
    p.options.map = map.c_str();
    // Null means the option was not given and has to stay null. Otherwise the path is copied into
    // the static string and the pointer moved to that copy.
    if (p.options.pack) p.options.pack = (pack = p.options.pack).c_str();
    if (p.options.record) p.options.record = (record = p.options.record).c_str();
    if (p.options.replay) p.options.replay = (replay = p.options.replay).c_str();
    return p;
}

}  // namespace

// Each accepted line must return OPTIONS_START and print nothing on either stream. A value may
// follow its option as the next argument or after an equals sign, and a shortened name counts when
// it fits one option only, as --sc does for --scale.
TEST(Options, GoodCommandLines) {
    struct Case {
        std::vector<std::string> args;
        const char* map;
        uint32_t scale;
        bool fullscreen;
    } cases[] = {
        {{}, "res/map.tmj", 1, false},
        {{"--map", "levels/a.tmj"}, "levels/a.tmj", 1, false},
        {{"--map=levels/b.tmj"}, "levels/b.tmj", 1, false},
        {{"--map", "-odd-name.tmj"}, "-odd-name.tmj", 1, false},  // a value may start with -
        {{"--map", "a.tmj", "--map", "b.tmj"}, "b.tmj", 1, false},  // the last one wins
        {{"--scale", "3"}, "res/map.tmj", 3, false},
        {{"--scale=16"}, "res/map.tmj", 16, false},
        {{"--scale", "1"}, "res/map.tmj", 1, false},
        {{"--fullscreen"}, "res/map.tmj", 1, true},
        {{"--full", "--sc=2", "--m", "x.tmj"}, "x.tmj", 2, true},  // unique prefixes
        {{"--fullscreen", "--"}, "res/map.tmj", 1, true},
    };
    for (const Case& c : cases) {
        std::string name;
        for (const std::string& a : c.args) name += a + " ";
        SCOPED_TRACE(name);
        Parsed p = parse(c.args);
        EXPECT_EQ(p.result, OPTIONS_START) << p.err;
        // Compares the text, since the pointer leads to a copy made by parse and not to the
        // table's literal.
        EXPECT_STREQ(p.options.map, c.map);
        EXPECT_EQ(p.options.scale, c.scale);
        EXPECT_EQ(p.options.fullscreen, c.fullscreen);
        EXPECT_EQ(p.out, "");
        EXPECT_EQ(p.err, "");
    }
}

// --campaign and --pack start the campaign; a --map anywhere plays its one
// level instead, as the installed command relies on.
TEST(Options, CampaignAndPackGiveWayToAMap) {
    // A --map cancels the campaign whether it comes before or after, and drops the pack path as
    // well: --map mine.tmj --pack p.json leaves pack null.
    struct Case {
        std::vector<std::string> args;
        bool campaign;
        const char* pack;  // null: the shipped one
        // Tells an explicit --scale=1 from the default, which has the same value of 1.
        bool scale_given;
    } cases[] = {
        {{}, false, nullptr, false},
        {{"--campaign"}, true, nullptr, false},
        {{"--camp"}, true, nullptr, false},
        {{"--pack", "p.json"}, true, "p.json", false},
        {{"--pack=q.json", "--scale", "2"}, true, "q.json", true},
        {{"--campaign", "--map", "mine.tmj"}, false, nullptr, false},
        {{"--map", "mine.tmj", "--pack", "p.json"}, false, nullptr, false},
        {{"--campaign", "--scale=1"}, true, nullptr, true},
    };
    for (const Case& c : cases) {
        std::string name;
        for (const std::string& a : c.args) name += a + " ";
        SCOPED_TRACE(name);
        Parsed p = parse(c.args);
        ASSERT_EQ(p.result, OPTIONS_START) << p.err;
        EXPECT_EQ(p.options.campaign, c.campaign);
        if (c.pack)
            EXPECT_STREQ(p.options.pack, c.pack);
        else
            EXPECT_EQ(p.options.pack, nullptr);
        EXPECT_EQ(p.options.scale_given, c.scale_given);
    }
    // Options that act on a single level are refused while a campaign is chosen, since there is no
    // one level for them to apply to.
    struct Bad {
        std::vector<std::string> args;
        const char* first_line;
    } bad[] = {
        {{"--pack="}, "prollo: option '--pack' needs a path"},
        {{"--campaign", "--start-row", "3"}, "prollo: --start-row, --watch, --record and --replay play one level: name it with --map"},
        {{"--pack", "p.json", "--watch"}, "prollo: --start-row, --watch, --record and --replay play one level: name it with --map"},
        {{"--campaign", "--record", "r.rep"}, "prollo: --start-row, --watch, --record and --replay play one level: name it with --map"},
    };
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.args[0]);
        Parsed p = parse(b.args);
        EXPECT_EQ(p.result, 2);
        EXPECT_EQ(p.err.substr(0, p.err.find('\n')), b.first_line);
    }
    // The same --campaign --start-row 3 that is refused above passes once a --map follows. The
    // conflict can therefore be judged only after the whole command line has been read.
    Parsed practice = parse({"--campaign", "--start-row", "3", "--map", "mine.tmj"});
    EXPECT_EQ(practice.result, OPTIONS_START) << "with --map it is the one level's practice";
    EXPECT_FALSE(practice.options.campaign);
}

// Arguments are handled from left to right and --help ends the run at once. In --scale 2 --help
// --bogus the unknown option is never reached, so the result is still 0 with nothing on stderr.
TEST(Options, HelpAndVersionPrintOnStdoutAndExitZero) {
    struct Case {
        std::vector<std::string> args;
        const char* starts;
    } cases[] = {
        {{"--help"}, "Usage: prollo [OPTION]..."},
        {{"-h"}, "Usage: prollo [OPTION]..."},
        {{"--he"}, "Usage: prollo [OPTION]..."},
        {{"--scale", "2", "--help", "--bogus"}, "Usage: prollo [OPTION]..."},  // acted on in order
        {{"--version"}, "prollo " PROLLO_VERSION "\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0]);
        Parsed p = parse(c.args);
        EXPECT_EQ(p.result, 0);
        // Searching backwards from position 0 can match only at the start, so this is a
        // starts-with test: 0 on a match, npos otherwise.
        EXPECT_EQ(p.out.rfind(c.starts, 0), 0u) << p.out;
        EXPECT_EQ(p.err, "");
    }
    Parsed help = parse({"--help"});
    for (const char* named : {"--map PATH", "--scale N", "--fullscreen", "--version", "R restarts", "--campaign",
                              "--pack FILE", "Start pauses"})
        EXPECT_NE(help.out.find(named), std::string::npos) << named;
    EXPECT_NE(help.out.find("(default: res/map.tmj in the\n"), std::string::npos) << help.out;
    // The installed command hands the game its level first: the help names
    // that one as the default.
    Parsed installed = parse({"--map", "/usr/lib/prollo/res/map.tmj", "--help"});
    EXPECT_NE(installed.out.find("(default: /usr/lib/prollo/res/map.tmj)\n"), std::string::npos) << installed.out;
    // The installed command starts the campaign: its help says what --map
    // does there.
    Parsed campaign = parse({"--campaign", "--help"});
    EXPECT_NE(campaign.out.find("--map PATH     play the one level in PATH instead of the campaign\n"),
              std::string::npos)
        << campaign.out;
}

TEST(Options, MistakesNameThemselvesThenTheUsageOnStderrAndExitTwo) {
    struct Case {
        std::vector<std::string> args;
        const char* first_line;
    } cases[] = {
        {{"--bogus"}, "prollo: unrecognized option '--bogus'"},
        {{"--bogus=1"}, "prollo: unrecognized option '--bogus'"},
        {{"--=x"}, "prollo: unrecognized option '--'"},
        {{"-x"}, "prollo: invalid option -- 'x'"},
        {{"level.tmj"}, "prollo: unexpected argument 'level.tmj'"},
        {{"-"}, "prollo: unexpected argument '-'"},
        {{"--", "level.tmj"}, "prollo: unexpected argument 'level.tmj'"},
        {{"--map"}, "prollo: option '--map' requires an argument"},
        {{"--map="}, "prollo: option '--map' needs a path"},
        {{"--scale"}, "prollo: option '--scale' requires an argument"},
        {{"--fullscreen=yes"}, "prollo: option '--fullscreen' doesn't allow an argument"},
        {{"--help=me"}, "prollo: option '--help' doesn't allow an argument"},
    };
    for (const Case& c : cases) {
        std::string name;
        for (const std::string& a : c.args) name += a + " ";
        SCOPED_TRACE(name);
        Parsed p = parse(c.args);
        EXPECT_EQ(p.result, 2);
        EXPECT_EQ(p.out, "");
        // Only the first line is compared, because the usage text follows it. Without a newline
        // find returns npos and substr yields the whole text.
        EXPECT_EQ(p.err.substr(0, p.err.find('\n')), c.first_line);
        // The leading newline in the pattern requires the usage to start on a line after the
        // message.
        EXPECT_NE(p.err.find("\nUsage: prollo [OPTION]..."), std::string::npos) << p.err;
    }
}

TEST(Options, BadScalesAreRefused) {
    // 0 and 17 lie just outside the range of 1 to 16. 4294967297 is 2^32 + 1 and would turn into a
    // valid 1 if it were narrowed to 32 bits before the range check. The +2 and " 2" entries are
    // forms that strtol and its relatives accept, so the text itself has to be checked too.
    const char* bad[] = {"0", "17", "-1", "+2", " 2", "2x", "2.0", "", "x", "99999999999999999999999",
                         "4294967297"};
    for (const char* v : bad) {
        SCOPED_TRACE(std::string("'") + v + "'");
        Parsed p = parse({"--scale", v});
        EXPECT_EQ(p.result, 2);
        EXPECT_EQ(p.err.substr(0, p.err.find('\n')),
                  std::string("prollo: invalid scale '") + v + "' (a whole number from 1 to 16)");
        // The default of 1 is still there, so a refused value must not be stored before it has
        // been checked.
        EXPECT_EQ(p.options.scale, 1u) << "left as it was";
    }
}

TEST(Options, PracticeRowsAndWatching) {
    Parsed p = parse({"--start-row", "40", "--watch"});
    EXPECT_EQ(p.result, OPTIONS_START) << p.err;
    EXPECT_EQ(p.options.start_row, 40);
    EXPECT_TRUE(p.options.watch);
    Parsed none = parse({});
    // 0 stands for no row given, which is why the loop below expects an explicit 0 to be refused.
    EXPECT_EQ(none.options.start_row, 0) << "the spawn";
    EXPECT_FALSE(none.options.watch);
    // 99999999999 does not fit in 32 bits, so it must be rejected as too large and not wrapped
    // into some other row.
    for (const char* v : {"0", "-3", "x", "2.5", "", "99999999999"}) {
        SCOPED_TRACE(std::string("'") + v + "'");
        Parsed bad = parse({"--start-row", v});
        EXPECT_EQ(bad.result, 2);
        EXPECT_EQ(bad.err.substr(0, bad.err.find('\n')),
                  std::string("prollo: invalid row '") + v + "' (a whole number from 1)");
    }
}

TEST(Options, ReplaysRecordOrPlayAndNeverBoth) {
    Parsed p = parse({"--record", "a.replay"});
    EXPECT_EQ(p.result, OPTIONS_START) << p.err;
    EXPECT_STREQ(p.options.record, "a.replay");
    p = parse({"--replay", "a.replay", "--replay-speed", "0.5"});
    EXPECT_EQ(p.result, OPTIONS_START) << p.err;
    EXPECT_STREQ(p.options.replay, "a.replay");
    // 0.5 has an exact binary form, so comparing for equality is sound here.
    EXPECT_EQ(p.options.replay_speed, 0.5);
    // Every ordered comparison with NaN is false, so a check that only asks whether the speed is
    // below 0 or above 64 would let nan through. 65 is the first whole number past the upper end.
    struct Case {
        std::vector<std::string> args;
        const char* first_line;
    } cases[] = {
        {{"--record", "a", "--replay", "b"}, "prollo: --record and --replay cannot go together"},
        {{"--watch", "--replay", "b"}, "prollo: --watch and a replay cannot go together"},
        {{"--replay="}, "prollo: option '--replay' needs a path"},
        {{"--replay-speed", "-1"}, "prollo: invalid speed '-1' (a number from 0 to 64)"},
        {{"--replay-speed", "nan"}, "prollo: invalid speed 'nan' (a number from 0 to 64)"},
        {{"--replay-speed", "65"}, "prollo: invalid speed '65' (a number from 0 to 64)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.first_line);
        Parsed bad = parse(c.args);
        EXPECT_EQ(bad.result, 2);
        EXPECT_EQ(bad.err.substr(0, bad.err.find('\n')), c.first_line);
    }
}
