// The entry, and the skeleton of a run: read the command line, set up the
// game, start it, play it, tear it down, each once.
//
// Exit codes: 0 after a normal end (and after --help or --version), 1 when
// the game could not start, 2 for a mistake on the command line (a practice
// row the level does not have included). The layers
// below keep their own: the framework returns 0 or -1 (plim.h), the game 0
// or 1 (Game.hpp).
//
// Teardown has one order on every path, and Run keeps it: the whole-file
// buffer, then the game, which releases the map, the entities and last the
// framework.
#include <SDL.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "Campaign.hpp"
#include "MapWatch.hpp"
#include "Run.hpp"
#include "options.hpp"

// The line a player sees in the terminal when the game ends.
static void print_summary(const Game& game, std::chrono::steady_clock::duration played) {
    char line[160];
    game.summary(line, sizeof line,
                 static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(played).count()));
    std::printf("%s\n", line);
    std::fflush(stdout);
}

// The campaign's skeleton: the pack is checked whole before anything else,
// then the player's files are read, and the one run plays every level.
static int play_campaign(const Options& options) {
    Campaign campaign;
    {
        // The shipped pack lives in res/ beside the executable, as the images do.
        char* shipped = options.pack ? nullptr : PLIM_BasePath("res/pack.json");
        const char* pack = options.pack ? options.pack : shipped;
        const int refused = pack ? campaign.open(pack) : 1;
        std::free(shipped);
        if (refused) return 1;
    }
    {
        char* records = PLIM_UserPath("prollo", "records.json");
        char* settings = PLIM_UserPath("prollo", "settings.json");
        if (!records || !settings) SDL_Log("no data folder: records and settings are not kept this run");
        campaign.keep(records, settings);
        std::free(records);
        std::free(settings);
    }
    Run run(&campaign);
    campaign.configure(run.game, options.scale_given ? options.scale : 0, options.fullscreen);
    if (run.start() != 0) return 1;
    campaign.started(run.game);
    run.play();
    char line[200];
    campaign.summary(run.game, line, sizeof line);
    std::printf("%s\n", line);
    std::fflush(stdout);
    return 0;
}

int SDL_main(int argc, char** argv) {
    Options options;
    const int parsed = options_parse(argc, argv, &options, stdout, stderr);
    if (parsed != OPTIONS_START) return parsed;
    if (options.campaign) return play_campaign(options);

    Run run;
    MapWatch watch;
    if (options.watch) run.add(&watch);
    run.game.map_path = options.map;
    run.game.config.window_scale = options.scale;
    run.game.config.fullscreen = options.fullscreen;
    run.game.start_row = options.start_row;
    if (run.start() != 0) return run.game.start_refused ? 2 : 1;

    const auto start = std::chrono::steady_clock::now();
    run.play();
    print_summary(run.game, std::chrono::steady_clock::now() - start);
    return 0;
}

#if !defined(SDL_MAIN_NEEDED) && !defined(SDL_MAIN_AVAILABLE)
// Where SDL2 brings no main shim (Linux), the process enters here.
int main(int argc, char** argv) { return SDL_main(argc, argv); }
#endif
