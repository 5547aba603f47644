// The entry, and the skeleton of a run: read the command line, set up the
// game, start it, play it, tear it down, each once.
//
// Exit codes: 0 after a normal end (and after --help or --version), 1 when
// the game could not start (a replay that cannot be read, or was made on
// another level, included) or a recording could not be written, 2 for a
// mistake on the command line (a practice row the level does not have
// included), 3 when a replay went another way than recorded. The layers
// below keep their own: the framework returns 0 or -1 (plim.h), the game 0
// or 1 (Game.hpp).
//
// Teardown has one order on every path, and Run keeps it: the whole-file
// buffer, then the game, which releases the map, the entities and last the
// framework.
#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "Campaign.hpp"
#include "MapWatch.hpp"
#include "Playback.hpp"
#include "Recorder.hpp"
#include "Replay.hpp"
#include "Run.hpp"
#include "options.hpp"

// The line a player sees in the terminal when the game ends. Its time
// counts updates at the game's 16 ms, so a replay ends on the same line
// whatever its speed.
static void print_summary(const Game& game) {
    char line[160];
    game.summary(line, sizeof line, game.updates * 16);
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
        char* replays = PLIM_UserPath("prollo", "replays");
        if (!records || !settings) SDL_Log("no data folder: records and settings are not kept this run");
        campaign.keep(records, settings, replays);
        std::free(records);
        std::free(settings);
        std::free(replays);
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

    Replay replay;
    if (options.replay) {
        std::string why;
        if (!Replay::load(options.replay, &replay, &why)) {
            std::fprintf(stderr, "prollo: %s: %s\n", options.replay, why.c_str());
            return 1;
        }
    }

    Run run;
    MapWatch watch;
    Recorder recorder;
    Playback playback(replay, options.replay_speed);
    if (options.watch) run.add(&watch);
    if (options.record) run.add(&recorder);
    if (options.replay) run.add(&playback);
    run.game.map_path = options.map;
    run.game.config.window_scale = options.scale;
    run.game.config.fullscreen = options.fullscreen;
    run.game.start_row = options.replay ? replay.start_row : options.start_row;
    if (run.start() != 0) {
        if (playback.refused) std::fprintf(stderr, "prollo: %s: %s\n", options.replay, playback.verdict.c_str());
        return run.game.start_refused ? 2 : 1;
    }
    if (options.replay) playback.pace();

    run.play();
    print_summary(run.game);
    if (options.record) {
        recorder.finish(run.game);
        std::string why;
        if (!recorder.replay.save(options.record, &why)) {
            std::fprintf(stderr, "prollo: %s\n", why.c_str());
            return 1;
        }
        std::fprintf(stderr, "prollo: recorded %zu updates to %s (end state %016llx)\n",
                     recorder.replay.inputs.size(), options.record,
                     static_cast<unsigned long long>(recorder.replay.end));
    }
    if (options.replay) {
        playback.finish(run.game);
        if (!playback.verdict.empty()) std::fprintf(stderr, "%s\n", playback.verdict.c_str());
        if (playback.desynced) return 3;
    }
    return 0;
}

#if !defined(SDL_MAIN_NEEDED) && !defined(SDL_MAIN_AVAILABLE)
// Where SDL2 brings no main shim (Linux), the process enters here.
int main(int argc, char** argv) { return SDL_main(argc, argv); }
#endif
