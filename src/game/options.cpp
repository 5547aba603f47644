#include "options.hpp"

#include <getopt.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

#ifndef PROLLO_VERSION
#define PROLLO_VERSION "unknown"
#endif

namespace {

const char* const DEFAULT_MAP = "res/map.tmj";

// The map line names the level this command plays when none is given: the
// installed command hands the game its installed level before the player's
// own options, and its --help must say so.
void usage(FILE* f, const Options* options) {
    const char* map = options->map;
    std::fputs("Usage: prollo [OPTION]...\n"
               "Aim, charge and launch a ball up a shaft; leave through the top to win.\n"
               "\n",
               f);
    if (options->campaign && std::strcmp(map, DEFAULT_MAP) == 0)
        // The installed command starts the campaign before the player's
        // own options.
        std::fputs("      --map PATH     play the one level in PATH instead of the campaign\n", f);
    else if (std::strcmp(map, DEFAULT_MAP) == 0)
        std::fputs("      --map PATH     play the level in PATH (default: res/map.tmj in the\n"
                   "                     working directory)\n",
                   f);
    else
        std::fprintf(f, "      --map PATH     play the level in PATH (default: %s)\n", map);
    std::fputs("      --campaign     play the shipped levels one after another, with a title\n"
               "                     screen, a timer and records kept between runs\n"
               "      --pack FILE    play the levels of the pack FILE instead (implies\n"
               "                     --campaign); a --map given as well wins\n",
               f);
    std::fputs("      --scale N      open the window at N times 256 x 256 pixels (1 to 16)\n"
               "      --fullscreen   start in desktop fullscreen (F11 switches back)\n"
               "      --start-row N  practice: start resting on the highest floor at or\n"
               "                     below row N (1 is the bottom row)\n"
               "      --watch        reload the level whenever its file changes\n"
               "      --record FILE  write the run to FILE as a replay\n"
               "      --replay FILE  play the replay in FILE and check it goes as recorded\n"
               "                     (Left and Right halve and double its speed)\n"
               "      --replay-speed X  its pace: X times the game's (0: as fast as it goes)\n"
               "  -h, --help         print this help and exit\n"
               "      --version      print the version and exit\n"
               "\n"
               "Keys: Left and Right aim, Space charges and launches, R restarts the\n"
               "level, F1 rebinds the keys, F11 toggles fullscreen. Controllers: the\n"
               "D-pad or left stick aims, the south face button (A) charges and launches.\n"
               "In the campaign P, Escape or the pad's Start pauses and the pad's Back\n"
               "restarts; menus go with Up and Down, A chooses and B goes back.\n",
               f);
}

enum Id { MAP = 256, SCALE, FULLSCREEN, VERSION, START_ROW, WATCH, RECORD, REPLAY, REPLAY_SPEED, CAMPAIGN, PACK, HELP = 'h' };

const option LONGS[] = {
    {"map", required_argument, nullptr, MAP},
    {"scale", required_argument, nullptr, SCALE},
    {"fullscreen", no_argument, nullptr, FULLSCREEN},
    {"campaign", no_argument, nullptr, CAMPAIGN},
    {"pack", required_argument, nullptr, PACK},
    {"help", no_argument, nullptr, HELP},
    {"version", no_argument, nullptr, VERSION},
    {"start-row", required_argument, nullptr, START_ROW},
    {"watch", no_argument, nullptr, WATCH},
    {"record", required_argument, nullptr, RECORD},
    {"replay", required_argument, nullptr, REPLAY},
    {"replay-speed", required_argument, nullptr, REPLAY_SPEED},
    {nullptr, 0, nullptr, 0},
};

// A whole number in low .. high, in digits and nothing else around them.
bool read_whole(const char* text, long low, long high, long* out) {
    if (*text < '0' || *text > '9') return false;
    errno = 0;
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    if (errno != 0 || *end != '\0' || v < low || v > high) return false;
    *out = v;
    return true;
}

// A factor from 0 up to 64, written plainly ("2", "0.5"); 0 is unpaced.
bool read_speed(const char* text, double* speed) {
    if ((*text < '0' || *text > '9') && *text != '.') return false;
    char* end = nullptr;
    const double v = std::strtod(text, &end);
    if (*end != '\0' || !(v >= 0.0 && v <= 64.0)) return false;
    *speed = v;
    return true;
}

// getopt_long says only "not an option" for an unknown and for an ambiguous
// name alike; the table tells them apart.
int matches(const char* name, std::size_t len) {
    int n = 0;
    for (const option* o = LONGS; o->name; o++) {
        if (std::strncmp(o->name, name, len) != 0) continue;
        if (std::strlen(o->name) == len) return 1;  // an exact name beats its prefixes
        n++;
    }
    return n;
}

const char* long_name(int id) {
    for (const option* o = LONGS; o->name; o++)
        if (o->val == id) return o->name;
    return "?";
}

}  // namespace

int options_parse(int argc, char** argv, Options* options, FILE* out, FILE* err) {
    // getopt_long keeps its place in globals and may permute argv: it works
    // on a copy, from the start, and says nothing itself (the messages go to
    // err, which need not be stderr).
    std::vector<char*> args(argv, argv + argc);
    args.push_back(nullptr);
    opterr = 0;
    optind = 0;
    bool map_given = false;
    long number = 0;
    // "+": the first argument that is no option ends the options, as "--" does.
    for (;;) {
        const int previous = optind == 0 ? 1 : optind;
        const int c = getopt_long(argc, args.data(), "+:h", LONGS, nullptr);
        if (c == -1) break;
        const char* arg = args[previous];
        // An empty path names no file: "--map=" is a slip, not a level.
        if ((c == MAP || c == PACK || c == RECORD || c == REPLAY) && *optarg == '\0') {
            std::fprintf(err, "prollo: option '--%s' needs a path\n", long_name(c));
            usage(err, options);
            return 2;
        }
        switch (c) {
        case MAP:
            options->map = optarg;
            map_given = true;
            break;
        case CAMPAIGN:
            options->campaign = true;
            break;
        case PACK:
            options->pack = optarg;
            options->campaign = true;
            break;
        case SCALE:
            if (!read_whole(optarg, 1, OPTIONS_MAX_SCALE, &number)) {
                std::fprintf(err, "prollo: invalid scale '%s' (a whole number from 1 to %u)\n", optarg,
                             OPTIONS_MAX_SCALE);
                usage(err, options);
                return 2;
            }
            options->scale = static_cast<uint32_t>(number);
            options->scale_given = true;
            break;
        case FULLSCREEN:
            options->fullscreen = true;
            break;
        case START_ROW:
            // Whether the level has that row is for the game to say once it
            // has the level.
            if (!read_whole(optarg, 1, INT_MAX, &number)) {
                std::fprintf(err, "prollo: invalid row '%s' (a whole number from 1)\n", optarg);
                usage(err, options);
                return 2;
            }
            options->start_row = static_cast<int>(number);
            break;
        case WATCH:
            options->watch = true;
            break;
        case RECORD:
        case REPLAY:
            (c == RECORD ? options->record : options->replay) = optarg;
            break;
        case REPLAY_SPEED:
            if (!read_speed(optarg, &options->replay_speed)) {
                std::fprintf(err, "prollo: invalid speed '%s' (a number from 0 to 64)\n", optarg);
                usage(err, options);
                return 2;
            }
            break;
        case HELP:
            usage(out, options);
            return 0;
        case VERSION:
            std::fprintf(out, "prollo %s\n", PROLLO_VERSION);
            return 0;
        case ':':
            std::fprintf(err, "prollo: option '--%s' requires an argument\n", long_name(optopt));
            usage(err, options);
            return 2;
        default:  // '?'
            if (std::strncmp(arg, "--", 2) != 0) {
                std::fprintf(err, "prollo: invalid option -- '%c'\n", optopt);
            } else if (optopt != 0) {
                std::fprintf(err, "prollo: option '--%s' doesn't allow an argument\n", long_name(optopt));
            } else {
                const char* name = arg + 2;
                const char* eq = std::strchr(name, '=');
                const std::size_t len = eq ? static_cast<std::size_t>(eq - name) : std::strlen(name);
                std::fprintf(err,
                             len > 0 && matches(name, len) > 1 ? "prollo: option '%.*s' is ambiguous\n"
                                                                : "prollo: unrecognized option '%.*s'\n",
                             static_cast<int>(len + 2), arg);
            }
            usage(err, options);
            return 2;
        }
    }
    if (optind < argc) {
        std::fprintf(err, "prollo: unexpected argument '%s'\n", args[optind]);
        usage(err, options);
        return 2;
    }
    // The player's own level wins over a campaign the command was started with.
    if (map_given) {
        options->campaign = false;
        options->pack = nullptr;
    } else if (options->campaign &&
               (options->start_row != 0 || options->watch || options->record || options->replay)) {
        // Practice and replays are of one level, and a campaign is many: say which.
        std::fprintf(err, "prollo: --start-row, --watch, --record and --replay play one level: name it with "
                          "--map\n");
        usage(err, options);
        return 2;
    }
    // A replay is one level's file as it was: a reload under it, or a second
    // recording of it, would make it another run.
    const char* clash = options->record && options->replay ? "--record and --replay"
                        : options->watch && (options->record || options->replay) ? "--watch and a replay"
                                                                                 : nullptr;
    if (clash) {
        std::fprintf(err, "prollo: %s cannot go together\n", clash);
        usage(err, options);
        return 2;
    }
    return OPTIONS_START;
}
