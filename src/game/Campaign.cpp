/*
 * Drives a run as a state machine over screen. updated() reads the buttons at the end of an update
 * and mostly just queues a level change in pending or watch_level; input() carries it out at the
 * start of the next one, and levelChanged() then clears the attempt's counts and starts its
 * recording. A finished attempt goes to the records and the best runs, which the title, the cards
 * and the ghost read back. One cursor serves all the menus, so code that opens a menu must also
 * set it.
 */
#include "Campaign.hpp"

#include <SDL.h>

#include <climits>
#include <cstdio>

#include "Game.hpp"
#include "Map.hpp"
#include "config.hpp"
#include "hash.hpp"
#include "input.hpp"
#include "plim.h"
#include "text.hpp"

namespace {

const int MENU_SCALE_MAX = 8;       // the settings screen's window scales; larger is --scale's
const int PANEL_X = 16, PANEL_W = 224;
const int LINE = 11;                // menu lines, pixels apart
const int TITLE_ROWS = 13;          // title lines shown at once; the list scrolls past them

// The values are cursor positions, so their order must match the order of the lines overlay()
// draws for the same screen. A line added to one without the other makes A choose something
// different from what is shown.
enum { PAUSE_RESUME, PAUSE_RESTART, PAUSE_SHOW_ME, PAUSE_GHOST, PAUSE_SETTINGS, PAUSE_QUIT, PAUSE_COUNT };
enum { LEVEL_PLAY, LEVEL_WATCH, LEVEL_BACK, LEVEL_COUNT };
const char* const LEVEL_ITEMS[] = {"Play", "Watch best run", "Back"};
const uint32_t NOTE_FRAMES = 150;   // how long a note stays: two and a half seconds
enum { SET_VOLUME, SET_MUTE, SET_FULLSCREEN, SET_SCALE, SET_BACK, SET_COUNT };

void panel(int y, int h) {
    PLIM_DrawSetColor(0.0f, 0.0f, 0.0f);
    PLIM_DrawRectangle(true, PANEL_X, y, PANEL_W, h);
    PLIM_DrawSetColor(0.45f, 0.45f, 0.6f);
    PLIM_DrawRectangle(false, PANEL_X, y, PANEL_W, h);
}

// One menu line: the chosen one yellow behind a marker.
void menu_line(const std::string& text, int y, bool chosen) {
    if (chosen) {
        PLIM_DrawSetColor(1.0f, 0.85f, 0.2f);
        text_draw(">", PANEL_X + 6, y);
        text_draw(text.c_str(), PANEL_X + 16, y);
    } else {
        PLIM_DrawSetColor(0.8f, 0.8f, 0.8f);
        text_draw(text.c_str(), PANEL_X + 16, y);
    }
}

std::string time_text(uint64_t frames) {
    char t[32];
    text_time(frames, t, sizeof t);
    return t;
}

std::string plural(uint32_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

int Campaign::open(const char* pack_path) { return pack.load(pack_path); }

void Campaign::keep(const char* records_path, const char* settings_path, const char* replays_path) {
    records.load(records_path);
    settings.load(settings_path);
    best_runs.folder = replays_path ? replays_path : "";
}

std::string Campaign::proofPath(const std::string& map) {
    // The last dot starts an extension only when it lies after the last slash and is not the first
    // character of the file name. So "maps/one.map" gives "maps/one.replay", while "maps.d/one"
    // and "maps/.one" keep their whole path and just have ".replay" added.
    const std::size_t slash = map.rfind('/');
    const std::size_t dot = map.rfind('.');
    const bool ext = dot != std::string::npos && (slash == std::string::npos || dot > slash + 1);
    return (ext ? map.substr(0, dot) : map) + ".replay";
}

void Campaign::say(const std::string& line) {
    note = line;
    note_frames = NOTE_FRAMES;
}

// The result 0 has two meanings, the first level being unfinished or all of them being finished. A
// caller that must tell these apart has to look at the records itself, as titleItems() does.
int Campaign::firstUnfinished() const {
    for (std::size_t i = 0; i < pack.levels.size(); i++)
        if (!records.find(pack.levels[i].hash)) return static_cast<int>(i);
    return 0;
}

void Campaign::configure(Game& game, uint32_t scale, bool fullscreen) {
    level = firstUnfinished();
    // The game gets a pointer into the pack's own string, so the pack must stay loaded and
    // unchanged for as long as the game may read map_path. The pack must also hold at least one
    // level, since level is used as an index without a check.
    game.map_path = pack.levels[level].path.c_str();
    game.config.window_scale = scale ? scale : settings.scale;
    game.config.fullscreen = fullscreen || settings.fullscreen;
    // The title holds the level still after its first update, which gives
    // the player its sprite and the camera its place.
    game.frozen = false;
    screen = Title;
    cursor = 0;
}

void Campaign::started(Game& game) {
    (void)game;
    settings.bind();
    PLIM_SetVolume(settings.loudness());
    // Taken from the window itself, so that the first updated() does not see a difference and save
    // it as a change made by the player.
    shown_fullscreen = PLIM_IsFullscreen();
}

void Campaign::summary(const Game& game, char* out, std::size_t size) const {
    // An update counts as 16 ms, and the division drops the part of a second: 45250 updates are
    // 724000 ms, so 724 s, shown as 12:04.
    const uint64_t s = session_frames * 16 / 1000;
    char played[32];
    if (s >= 3600)
        std::snprintf(played, sizeof played, "%llu:%02u:%02u", static_cast<unsigned long long>(s / 3600),
                      static_cast<unsigned>(s / 60 % 60), static_cast<unsigned>(s % 60));
    else
        std::snprintf(played, sizeof played, "%u:%02u", static_cast<unsigned>(s / 60), static_cast<unsigned>(s % 60));
    char row[64];
    if (top_level < 0)
        std::snprintf(row, sizeof row, "no row reached");
    else
        std::snprintf(row, sizeof row, "highest row %d of %u in level %d", top_row, pack.levels[top_level].height,
                      top_level + 1);
    // session_shots has the attempts already over and game.shots the present one. levelChanged()
    // moves the count from one to the other, so the sum counts no shot twice.
    const uint32_t shots = session_shots + game.shots;
    std::snprintf(out, size, "played %s, %u shot%s fired, %d level%s finished, %s, %s", played, shots,
                  shots == 1 ? "" : "s", finishes, finishes == 1 ? "" : "s", row, won ? "won" : "not won");
}

// hit is true just for the update in which a button goes down, so a held button moves a menu once.
// This must run once per update and before the screens are handled; a second call in the same
// update would clear hit again.
void Campaign::track() {
    for (uint32_t b = 0; b < 6; b++) {
        const bool down = PLIM_ButtonDown(b);
        hit[b] = down && !held[b];
        held[b] = down;
    }
}

void Campaign::levelChanged(Game& game) {
    // A restart begins the attempt again; what it shot still counts for the run.
    session_shots += game.shots;
    game.shots = 0;
    game.top_row = INT_MIN;
    level_frames = 0;
    // The first update of an attempt sees every button as newly held, as
    // the first update of its replay played alone does.
    input_reset();
    // A watched replay is neither recorded nor raced against a ghost. The counts above are still
    // reset, which first moves the shots of the attempt being left into session_shots.
    if (watching) return;
    attempt.begin(game);
    prepareGhost(game);
}

void Campaign::prepareGhost(const Game& game) {
    const uint64_t here = level_hash(*game.map);
    // The ghost is worked out once per level, not at every restart. A level without a best run
    // also counts as ready, with the ghost cleared, so its file is not looked for again until
    // another level is entered or finish() drops ghost_ready after writing a new best.
    if (!settings.ghost || (ghost_ready && ghost_level == here)) return;
    ghost_level = here;
    ghost_ready = true;
    Replay best;
    if (best_runs.load(here, &best))
        ghost.compute(*game.map, best);
    else
        ghost.clear();
}

void Campaign::toggleGhost(const Game& game) {
    settings.ghost = !settings.ghost;
    settings.save();
    if (settings.ghost && game.map) prepareGhost(game);
}

void Campaign::drawUnder(const Game& game) {
    // The number of inputs recorded so far is the ghost's place on its path. It does not grow
    // while the game is paused, so the ghost waits with the player. The hash test keeps the path
    // of one level from being drawn over another.
    if (settings.ghost && !watching && (screen == Playing || screen == Paused) && ghost_ready &&
        ghost_level == pack.levels[level].hash)
        ghost.draw(game.camera, attempt.replay.inputs.size());
}

// Only queues the watch; the next input() loads the level. The replay is copied into watched
// because the callers pass a local one that is gone by then.
void Campaign::startWatch(int index, const Replay& replay, Screen from) {
    watched = replay;
    watch_level = index;
    watch_from = from;
}

// The watched run is over or left: the devices get the buttons back, and
// what it shot or reached was never the player's.
void Campaign::endWatch(Game& game, bool left) {
    if (left)
        watch->leave();
    else
        watch->finish(game);
    // The verdict and speed are read before watch.reset() below destroys the playback. The frame
    // rate is put back only if the watched run was left at another speed than 1.
    watch_verdict = watch->verdict;
    // A kept run that no longer plays as it did is said, once.
    if (watch->desynced) SDL_Log("%s", watch->verdict.c_str());
    if (watch->speed != 1.0) PLIM_SetTargetFps(cfg.target_fps);
    watch.reset();
    watching = false;
    // The replay may have left through the top, which would otherwise end the run as a quit. Its
    // shots are cleared here because the next levelChanged() would add them to the player's
    // session_shots.
    game.quit_requested = false;
    game.shots = 0;
    game.top_row = INT_MIN;
    // Buttons down at this moment count as already held. Without this, the B that left the watch
    // would be a fresh press at the next update and act on the menu behind it.
    for (uint32_t b = 0; b < 6; b++) held[b] = PLIM_ButtonDown(b);
    if (watch_from == Paused) {
        // Back to the level as the pause left it: from its spawn again.
        pending = RESTART;
        pause_after = true;
        game.frozen = true;
        screen = Paused;
    } else {
        game.frozen = true;
        screen = Title;
        cursor = 0;
    }
}

void Campaign::showProof() {
    const PackLevel& l = pack.levels[level];
    const std::string file = proofPath(l.path);
    Replay proof;
    std::string why;
    // Opened first only to tell a missing proof from an unreadable one, which get different notes.
    // The missing one is not logged.
    FILE* f = std::fopen(file.c_str(), "rb");
    if (!f) {
        say("No proof is kept beside this level");
        return;
    }
    std::fclose(f);
    if (!Replay::load(file.c_str(), &proof, &why)) {
        SDL_Log("%s: %s", file.c_str(), why.c_str());
        say("This level's proof cannot be read");
        return;
    }
    // A replay belongs to a map by its hash, so any edit of the map that changes the hash makes
    // the proof unusable, even if its inputs would still reach the top.
    if (proof.level != l.hash || proof.start_row != 0) {
        SDL_Log("%s: not a proof of this level as it is now", file.c_str());
        say("The proof is of another version of this level");
        return;
    }
    startWatch(level, proof, Paused);
}

void Campaign::play(int index) { pending = index; }

void Campaign::input(Game& game) {
    if (watch_level >= 0) {
        const int index = watch_level;
        watch_level = -1;
        // Set before the load, so that a levelChanged() called during it does not begin recording
        // an attempt. If the load fails it is taken back and the screen stays as it was.
        watching = true;
        if (game.load(pack.levels[index].path.c_str()) != 0) {
            watching = false;
            say("That level no longer loads");
            return;
        }
        watch.emplace(watched, 1.0);
        // A B still held from the menu is noted as already down, so it must be released and
        // pressed again before it leaves the watch.
        watch_b = (PLIM_ButtonsHeld() >> PLIM_BUTTON_B) & 1u;
        game.frozen = false;
        screen = Watching;
    }
    if (screen == Watching) {
        watch->input(game);
        return;
    }
    // The request is taken and cleared before it is acted on, so it is carried out once even if
    // the load fails.
    int change = pending;
    pending = NO_CHANGE;
    // The restart key starts the attempt over here, before the press
    // tracker reads this update, as the pad's Back does: the new attempt
    // begins with a fresh tracker, as its replay does.
    if (change == NO_CHANGE && screen == Playing && !game.frozen && game.restart_key) change = RESTART;
    // Cleared whatever the screen, so that a restart key pressed in a menu does not restart the
    // level once play goes on.
    game.restart_key = false;
    if (change == RESTART) {
        game.restart();
        game.frozen = false;
        screen = Playing;
    } else if (change >= 0) {
        if (game.load(pack.levels[change].path.c_str()) != 0) {
            // Checked when the pack was opened; changed on the disk since.
            SDL_Log("pack %s, level %d \"%s\": the map %s no longer loads", pack.path.c_str(), change + 1,
                    pack.levels[change].name.c_str(), pack.levels[change].map.c_str());
            screen = Title;
            return;
        }
        // Set only after the load has worked. After a failure level still names the previous one,
        // and the title opens in its place.
        level = change;
        game.frozen = false;
        screen = Playing;
    }
    // Inputs are recorded only while playing, and after any restart or load above, so the first
    // input of a new attempt goes into its own replay.
    if (screen == Playing) attempt.input(game);
}

void Campaign::finish(Game& game) {
    game.quit_requested = false;  // leaving the top ends the level, not the run
    game.frozen = true;
    card_frames = level_frames;
    card_shots = game.shots;
    // The map's hash is the key and the name goes along with it. level_frames already includes the
    // update that left the top, because updated() counts it before calling here.
    card_better = records.finish(pack.levels[level].hash, pack.levels[level].name, card_frames, card_shots);
    attempt.finish(game);
    // Practice never replaces a best: BestRuns refuses a run from a start row.
    if (best_runs.offer(pack.levels[level].hash, attempt.replay)) ghost_ready = false;
    finishes++;
    // This depends on the level's place alone: leaving the last level through the top wins even
    // when earlier ones are unfinished.
    if (level + 1 == static_cast<int>(pack.levels.size())) won = true;
    screen = Card;
}

void Campaign::pause(Game& game) {
    game.frozen = true;
    screen = Paused;
    cursor = 0;
}

bool Campaign::menu(int items) {
    if (hit[PLIM_BUTTON_UP]) cursor = (cursor + items - 1) % items;
    if (hit[PLIM_BUTTON_DOWN]) cursor = (cursor + 1) % items;
    return hit[PLIM_BUTTON_A];
}

void Campaign::openSettings(Screen from) {
    settings_from = from;
    screen = SettingsScreen;
    cursor = 0;
}

void Campaign::changeSetting(int line, int step) {
    switch (line) {
    case SET_VOLUME:
        // Wraps at both ends over 0 to MAX_VOLUME: one step down from 0 gives MAX_VOLUME, one step
        // up from there gives 0.
        settings.volume = (settings.volume + step + Settings::MAX_VOLUME + 1) % (Settings::MAX_VOLUME + 1);
        break;
    case SET_MUTE: settings.mute = !settings.mute; break;
    case SET_FULLSCREEN:
        settings.fullscreen = !settings.fullscreen;
        PLIM_SetFullscreen(settings.fullscreen);
        // Keeps updated() from taking this for a change made with F11. If the window did not
        // follow, the two differ at the next update, and the setting goes back to what the window
        // really is.
        shown_fullscreen = settings.fullscreen;
        break;
    case SET_SCALE: {
        // A scale above the menu's range is first brought down to 8 and then stepped, so from 12
        // Right gives (7 + 1 + 8) % 8 + 1 = 1 and Left gives 7.
        const int s = static_cast<int>(settings.scale) > MENU_SCALE_MAX ? MENU_SCALE_MAX : static_cast<int>(settings.scale);
        settings.scale = static_cast<uint32_t>((s - 1 + step + MENU_SCALE_MAX) % MENU_SCALE_MAX + 1);
        PLIM_SetWindowScale(settings.scale);
        break;
    }
    default: return;
    }
    PLIM_SetVolume(settings.loudness());
    if (line == SET_VOLUME || line == SET_MUTE) PLIM_PlaySound(CFG_SOUND_BOUNCE);  // hear what it is now
}

std::vector<int> Campaign::titleLevels() const {
    // Continue, every level reached (finished, or the first unfinished),
    // Settings, Quit.
    std::vector<int> lines = {firstUnfinished()};
    const int first = firstUnfinished();
    bool all = true;
    for (std::size_t i = 0; i < pack.levels.size(); i++) all = all && records.find(pack.levels[i].hash);
    for (int i = 0; i < static_cast<int>(pack.levels.size()); i++)
        if (records.find(pack.levels[i].hash) || (i == first && !all)) lines.push_back(i);
    lines.push_back(-1);
    lines.push_back(-1);
    return lines;
}

std::vector<std::string> Campaign::titleItems() const {
    const std::vector<int> levels = titleLevels();
    std::vector<std::string> items;
    bool all = true;
    for (const PackLevel& l : pack.levels) all = all && records.find(l.hash);
    items.push_back((all ? "Play again: " : "Continue: ") + pack.levels[levels[0]].name);
    // Entry i here is the text for entry i of titleLevels(), which updated() relies on when it
    // turns the cursor into a level. The loop stops before the last two entries, whose -1 is no
    // index. Writing i + 2 on the left also avoids subtracting from an unsigned size.
    for (std::size_t i = 1; i + 2 < levels.size(); i++) {
        const PackLevel& l = pack.levels[levels[i]];
        const LevelRecord* r = records.find(l.hash);
        char line[96];
        // Names are cut to 17 bytes so that the columns stay aligned. The temporary strings behind
        // c_str() live until the end of the call, which is long enough here.
        std::snprintf(line, sizeof line, "%2d %-17.17s %7s %3s", levels[i] + 1, l.name.c_str(),
                      r ? time_text(r->best_frames).c_str() : "-", r ? std::to_string(r->fewest_shots).c_str() : "-");
        items.push_back(line);
    }
    items.push_back("Settings");
    items.push_back("Quit");
    return items;
}

bool Campaign::updated(Game& game) {
    session_frames++;
    if (note_frames > 0 && --note_frames == 0) note.clear();
    track();
    // Bindings changed in the F1 window and F11's fullscreen are kept too.
    if (settings.takeKeys()) settings.save();
    if (PLIM_IsFullscreen() != shown_fullscreen) {
        shown_fullscreen = settings.fullscreen = PLIM_IsFullscreen();
        settings.save();
    }
    switch (screen) {
    case Title: {
        game.frozen = true;
        const std::vector<int> levels = titleLevels();
        const int items = static_cast<int>(levels.size());
        if (!menu(items)) break;
        // Quit and Settings are tested first because their entries in levels are -1 and must not
        // reach the pack.
        if (cursor == items - 1) return true;  // Quit
        if (cursor == items - 2) {
            openSettings(Title);
            break;
        }
        // A finished level in the list offers its best run too.
        if (cursor > 0 && records.find(pack.levels[levels[cursor]].hash)) {
            menu_level = levels[cursor];
            screen = LevelMenu;
            cursor = LEVEL_PLAY;
            break;
        }
        play(levels[cursor]);
        break;
    }
    case LevelMenu: {
        if (hit[PLIM_BUTTON_B]) {
            screen = Title;
            cursor = 0;
            break;
        }
        if (!menu(LEVEL_COUNT)) break;
        if (cursor == LEVEL_PLAY) {
            play(menu_level);
        } else if (cursor == LEVEL_WATCH) {
            Replay best;
            if (best_runs.load(pack.levels[menu_level].hash, &best))
                startWatch(menu_level, best, Title);
            else
                say("No best run is kept for this level");
        } else {
            screen = Title;
            cursor = 0;
        }
        break;
    }
    case Watching: {
        // The devices' own B (the game's buttons are the replay's) or Escape.
        const bool b = (PLIM_ButtonsHeld() >> PLIM_BUTTON_B) & 1u;
        const bool leave = (b && !watch_b) || PLIM_KeyPressed(SDL_SCANCODE_ESCAPE);
        watch_b = b;
        // The playback is updated even when the player leaves in this same update. If both happen
        // together the run counts as over, not as left.
        const bool over = watch->updated(game) || game.quit_requested;
        if (over || leave) endWatch(game, !over);
        break;
    }
    case Playing:
        // Comes before the tests below, so that the update that leaves the top or is followed by a
        // pause is also in the recording.
        attempt.updated(game);
        if (pause_after) {
            pause_after = false;
            pause(game);
            cursor = PAUSE_SHOW_ME;
            break;
        }
        if (game.quit_requested) {
            level_frames++;
            finish(game);
            break;
        }
        level_frames++;
        // The level counts before the row: row 2 of the third level beats row 60 of the second.
        // INT_MIN means that no row has been reached yet in this attempt.
        if (game.top_row != INT_MIN && (level > top_level || (level == top_level && game.top_row > top_row))) {
            top_level = level;
            top_row = game.top_row;
        }
        if (PLIM_KeyPressed(SDL_SCANCODE_G)) toggleGhost(game);
        if (PLIM_PadPressed(SDL_CONTROLLER_BUTTON_BACK)) {
            pending = RESTART;
        } else if (PLIM_KeyPressed(SDL_SCANCODE_P) || PLIM_KeyPressed(SDL_SCANCODE_ESCAPE) ||
                   PLIM_PadPressed(SDL_CONTROLLER_BUTTON_START) || PLIM_FocusLost() || PLIM_PadUnplugged()) {
            pause(game);
        }
        break;
    case Paused:
        if (PLIM_KeyPressed(SDL_SCANCODE_G)) toggleGhost(game);
        if (hit[PLIM_BUTTON_B] || PLIM_PadPressed(SDL_CONTROLLER_BUTTON_START) || PLIM_KeyPressed(SDL_SCANCODE_P) ||
            PLIM_KeyPressed(SDL_SCANCODE_ESCAPE)) {
            game.frozen = false;
            screen = Playing;
            break;
        }
        if (!menu(PAUSE_COUNT)) break;
        if (cursor == PAUSE_RESTART) {
            pending = RESTART;
        } else if (cursor == PAUSE_SHOW_ME) {
            showProof();
        } else if (cursor == PAUSE_GHOST) {
            toggleGhost(game);
        } else if (cursor == PAUSE_RESUME) {
            game.frozen = false;
            screen = Playing;
        } else if (cursor == PAUSE_SETTINGS) {
            openSettings(Paused);
        } else {
            screen = Title;
            cursor = 0;
        }
        break;
    case SettingsScreen:
        if (hit[PLIM_BUTTON_LEFT]) changeSetting(cursor, -1);
        if (hit[PLIM_BUTTON_RIGHT]) changeSetting(cursor, 1);
        // Changes take effect at once but are saved on leaving. menu() runs only when B was not
        // pressed, and A on a line other than Back falls through to act like Right.
        if (hit[PLIM_BUTTON_B] || (menu(SET_COUNT) && cursor == SET_BACK)) {
            settings.save();
            screen = settings_from;
            // Puts the cursor back on the Settings line it came from, which on the title is the
            // last but one.
            cursor = settings_from == Paused ? PAUSE_SETTINGS : static_cast<int>(titleLevels().size()) - 2;
        } else if (hit[PLIM_BUTTON_A]) {
            changeSetting(cursor, 1);
        }
        break;
    case Card:
        if (!hit[PLIM_BUTTON_A]) break;
        if (level + 1 < static_cast<int>(pack.levels.size()))
            play(level + 1);
        else
            screen = End;
        break;
    case End:
        if (hit[PLIM_BUTTON_A]) return true;
        break;
    }
    return false;
}

void Campaign::drawHud(const Game& game) const {
    char line[64];
    text_shadowed(time_text(level_frames).c_str(), 3, 3);
    // INT_MIN marks an attempt that has reached no row and is shown as row 0.
    const int row = game.top_row == INT_MIN ? 0 : game.top_row;
    std::snprintf(line, sizeof line, "row %d/%u", row, game.map ? game.map->height : 0);
    text_shadowed(line, CFG_DWIDTH - 3 - text_width(line), 3);
    std::snprintf(line, sizeof line, "shots %u", game.shots);
    text_shadowed(line, CFG_DWIDTH - 3 - text_width(line), 13);
    if (level == 0) {
        // The first level teaches the controls.
        text_centered("Left/Right aim, Space charges,", 204);
        text_centered("Space again launches; P pauses", 214);
        text_centered("Pad: stick aims, A charges and", 230);
        text_centered("launches; Start pauses, Back restarts", 240);
    }
}

void Campaign::overlay(Game& game) {
    char line[96];
    switch (screen) {
    case Playing: drawHud(game); break;
    case Title: {
        const std::vector<std::string> items = titleItems();
        panel(8, 240);
        text_centered(pack.name.c_str(), 16, 2);
        const int count = static_cast<int>(items.size());
        int first = cursor - TITLE_ROWS / 2;
        if (first > count - TITLE_ROWS) first = count - TITLE_ROWS;
        if (first < 0) first = 0;
        for (int i = first; i < count && i < first + TITLE_ROWS; i++)
            menu_line(items[i], 44 + (i - first) * LINE + (i > 0 ? 11 : 0) + (i >= count - 2 ? 4 : 0), i == cursor);
        PLIM_DrawSetColor(0.55f, 0.55f, 0.55f);
        if (first == 0 && count > 3) text_draw("                        best shots", PANEL_X + 16, 56);
        text_draw("Up/Down choose, A plays", PANEL_X + 16, 234);
        break;
    }
    case Paused: {
        drawHud(game);
        panel(64, 120);
        text_centered("Paused", 72);
        const std::string items[PAUSE_COUNT] = {"Resume", "Restart", "Show me", std::string("Ghost: ") + (settings.ghost ? "on" : "off"),
                                                "Settings", "Quit to title"};
        for (int i = 0; i < PAUSE_COUNT; i++) menu_line(items[i], 92 + i * LINE, i == cursor);
        PLIM_DrawSetColor(0.55f, 0.55f, 0.55f);
        text_draw("A chooses, B resumes", PANEL_X + 16, 168);
        break;
    }
    case LevelMenu: {
        const PackLevel& l = pack.levels[menu_level];
        panel(72, 88);
        std::snprintf(line, sizeof line, "Level %d", menu_level + 1);
        text_centered(line, 80);
        text_centered(l.name.c_str(), 92);
        for (int i = 0; i < LEVEL_COUNT; i++) menu_line(LEVEL_ITEMS[i], 112 + i * LINE, i == cursor);
        break;
    }
    case Watching: {
        const bool proof = watch_from == Paused;
        text_shadowed(proof ? "The proof of this level" : "Your best run", 3, 3);
        std::snprintf(line, sizeof line, "%s  speed %gx", time_text(watch ? watch->played : 0).c_str(),
                      watch ? watch->speed : 1.0);
        text_shadowed(line, 3, 13);
        text_centered("Left/Right speed, B or Escape leaves", 244);
        break;
    }
    case SettingsScreen: {
        panel(56, 128);
        text_centered("Settings", 64);
        std::string lines[SET_COUNT];
        lines[SET_VOLUME] = "Volume        < " + std::to_string(settings.volume) + " >";
        lines[SET_MUTE] = std::string("Sound         ") + (settings.mute ? "muted" : "on");
        lines[SET_FULLSCREEN] = std::string("Fullscreen    ") + (settings.fullscreen ? "on" : "off");
        lines[SET_SCALE] = "Window scale  < " + std::to_string(settings.scale) + "x >";
        lines[SET_BACK] = "Back";
        for (int i = 0; i < SET_COUNT; i++) menu_line(lines[i], 84 + i * LINE + (i == SET_BACK ? 4 : 0), i == cursor);
        PLIM_DrawSetColor(0.55f, 0.55f, 0.55f);
        text_draw("Left/Right change, B back", PANEL_X + 16, 168);
        break;
    }
    case Card: {
        const PackLevel& l = pack.levels[level];
        const LevelRecord* r = records.find(l.hash);
        panel(56, 136);
        std::snprintf(line, sizeof line, "Level %d of %zu", level + 1, pack.levels.size());
        text_centered(line, 64);
        text_centered(l.name.c_str(), 76);
        text_centered(("Time  " + time_text(card_frames)).c_str(), 100);
        text_centered(("Shots " + std::to_string(card_shots)).c_str(), 112);
        if (r) {
            std::snprintf(line, sizeof line, "Best  %s, %s", time_text(r->best_frames).c_str(),
                          plural(r->fewest_shots, "shot", "shots").c_str());
            text_centered(line, 130);
        }
        PLIM_DrawSetColor(1.0f, 0.85f, 0.2f);
        // card_better is read as two bits, 1 for the time and 2 for the shots, so 3 means both.
        const char* news = card_better == 3 ? "New best time and shots!"
                           : card_better == 1 ? "New best time!"
                           : card_better == 2 ? "Fewest shots yet!"
                                              : "";
        text_draw(news, (CFG_DWIDTH - text_width(news)) / 2, 146);
        text_centered(level + 1 < static_cast<int>(pack.levels.size()) ? "A: next level" : "A: go on", 172);
        break;
    }
    case End: {
        panel(56, 136);
        text_centered(pack.name.c_str(), 64, 2);
        text_centered("All levels climbed!", 90);
        std::snprintf(line, sizeof line, "%s finished this run", plural(finishes, "level", "levels").c_str());
        text_centered(line, 110);
        text_centered(("Time played  " + time_text(session_frames)).c_str(), 122);
        std::snprintf(line, sizeof line, "Shots fired  %u", session_shots + game.shots);
        text_centered(line, 134);
        text_centered("A: end", 172);
        break;
    }
    }
    // Drawn after the switch so that it lies on top of whichever screen is up.
    if (!note.empty()) {
        PLIM_DrawSetColor(1.0f, 0.85f, 0.2f);
        text_centered(note.c_str(), 196);
    }
}
