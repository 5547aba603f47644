#include "options.hpp"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#ifndef PROLLO_VERSION
#define PROLLO_VERSION "unknown"
#endif

namespace {

const char* const USAGE =
    "Usage: prollo [OPTION]...\n"
    "Aim, charge and launch a ball up a shaft; leave through the top to win.\n"
    "\n"
    "      --map PATH     play the level in PATH (default: res/map.tmj in the\n"
    "                     working directory)\n"
    "      --scale N      open the window at N times 256 x 256 pixels (1 to 16)\n"
    "      --fullscreen   start in desktop fullscreen (F11 switches back)\n"
    "  -h, --help         print this help and exit\n"
    "      --version      print the version and exit\n"
    "\n"
    "Keys: Left and Right aim, Space charges and launches, R restarts the\n"
    "level, F1 rebinds the keys, F11 toggles fullscreen. Controllers: the\n"
    "D-pad or left stick aims, the south face button (A) charges and launches.\n";

enum Name { MAP, SCALE, FULLSCREEN, HELP, VERSION };

struct Long {
    const char* name;
    Name id;
    bool takes_value;
};

const Long LONGS[] = {
    {"map", MAP, true},       {"scale", SCALE, true},    {"fullscreen", FULLSCREEN, false},
    {"help", HELP, false},    {"version", VERSION, false},
};

int mistake(FILE* err) {
    std::fputs(USAGE, err);
    return 2;
}

// A whole number 1 .. OPTIONS_MAX_SCALE, and nothing else around it.
bool read_scale(const char* text, uint32_t* scale) {
    if (*text < '0' || *text > '9') return false;
    errno = 0;
    char* end = nullptr;
    unsigned long v = std::strtoul(text, &end, 10);
    if (errno != 0 || *end != '\0' || v < 1 || v > OPTIONS_MAX_SCALE) return false;
    *scale = static_cast<uint32_t>(v);
    return true;
}

}  // namespace

int options_parse(int argc, char** argv, Options* options, FILE* out, FILE* err) {
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (std::strcmp(arg, "--") == 0) {
            if (i + 1 < argc) {
                std::fprintf(err, "prollo: unexpected argument '%s'\n", argv[i + 1]);
                return mistake(err);
            }
            break;
        }
        if (std::strcmp(arg, "-h") == 0) {
            std::fputs(USAGE, out);
            return 0;
        }
        if (std::strncmp(arg, "--", 2) != 0) {
            if (arg[0] == '-' && arg[1] != '\0')
                std::fprintf(err, "prollo: invalid option -- '%s'\n", arg + 1);
            else
                std::fprintf(err, "prollo: unexpected argument '%s'\n", arg);
            return mistake(err);
        }

        const char* name = arg + 2;
        const char* eq = std::strchr(name, '=');
        const std::size_t len = eq ? static_cast<std::size_t>(eq - name) : std::strlen(name);
        const Long* match = nullptr;
        int matches = 0;
        for (const Long& l : LONGS) {
            if (std::strncmp(l.name, name, len) != 0) continue;
            if (std::strlen(l.name) == len) {  // an exact name beats its prefixes
                match = &l;
                matches = 1;
                break;
            }
            match = &l;
            ++matches;
        }
        if (matches == 0 || len == 0) {
            std::fprintf(err, "prollo: unrecognized option '%.*s'\n", static_cast<int>(len + 2), arg);
            return mistake(err);
        }
        if (matches > 1) {
            std::fprintf(err, "prollo: option '%.*s' is ambiguous\n", static_cast<int>(len + 2), arg);
            return mistake(err);
        }

        const char* value = nullptr;
        if (match->takes_value) {
            if (eq) {
                value = eq + 1;
            } else if (i + 1 < argc) {
                value = argv[++i];
            } else {
                std::fprintf(err, "prollo: option '--%s' requires an argument\n", match->name);
                return mistake(err);
            }
        } else if (eq) {
            std::fprintf(err, "prollo: option '--%s' doesn't allow an argument\n", match->name);
            return mistake(err);
        }

        switch (match->id) {
        case MAP:
            if (*value == '\0') {
                std::fprintf(err, "prollo: option '--map' needs a path\n");
                return mistake(err);
            }
            options->map = value;
            break;
        case SCALE:
            if (!read_scale(value, &options->scale)) {
                std::fprintf(err, "prollo: invalid scale '%s' (a whole number from 1 to %u)\n", value,
                             OPTIONS_MAX_SCALE);
                return mistake(err);
            }
            break;
        case FULLSCREEN:
            options->fullscreen = true;
            break;
        case HELP:
            std::fputs(USAGE, out);
            return 0;
        case VERSION:
            std::fprintf(out, "prollo %s\n", PROLLO_VERSION);
            return 0;
        }
    }
    return OPTIONS_START;
}
