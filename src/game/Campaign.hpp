// The campaign: a pack's levels played one after another in the one run,
// with a title screen, a card after each level, an end card, a pause menu,
// a settings screen, a timer and records kept between runs. It takes part
// in the run as its hooks: it holds the world still while a screen is up,
// puts the next level in play, and draws its words over the frame.
//
// Usage: open() the pack (refused before any window), keep() the player's
// files, configure() the game, Run::start(), started(), Run::play(); the
// summary line after. A run that ends by itself (Quit on the title, A on
// the end card) ends through updated().
//
// Input: menus go with Up and Down, A (button 4) chooses, B (button 5) goes
// back, Left and Right change a setting; on a card A goes on. While
// climbing, P, Escape, the pad's Start, the window losing the focus or the
// pad in use going away pause; the pad's Back restarts (R too, as ever); G
// shows or hides the ghost of the level's best run.
//
// Every attempt at a level is recorded as a Replay from its start; a finish
// faster than the kept best run replaces it (BestRuns). A level chosen in
// the title's list offers its best run to watch, and the pause offers the
// level's proof (the .replay beside its map): both play through the loop
// (Playback), Left and Right change the speed, B or Escape leaves.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <optional>

#include "BestRuns.hpp"
#include "Ghost.hpp"
#include "Pack.hpp"
#include "Playback.hpp"
#include "Recorder.hpp"
#include "Records.hpp"
#include "RunHooks.hpp"
#include "Settings.hpp"

class Game;

class Campaign : public RunHooks {
public:
    enum Screen { Title, Playing, Paused, SettingsScreen, Card, End, LevelMenu, Watching };

    Pack pack;
    Records records;
    Settings settings;
    BestRuns best_runs;
    Recorder attempt;              // this attempt at the level, from its start
    Ghost ghost;                   // the level's best run, drawn under the player
    Replay watched;                // what plays while Watching
    std::optional<Playback> watch;
    Screen watch_from = Title;     // where Watching goes back to
    std::string watch_verdict;     // what the last watched run's playback said at its end
    std::string note;              // a line on the screen for a while ("No proof ...")
    uint32_t note_frames = 0;

    Screen screen = Title;
    int level = 0;                 // the pack's level in play (or behind the title)
    uint32_t level_frames = 0;     // updates of this attempt at the level
    uint64_t session_frames = 0;   // every update of the run, menus included
    uint32_t session_shots = 0;    // launches of attempts already over
    int finishes = 0;              // levels finished this run
    bool won = false;              // the pack's last level was left through the top
    int top_level = -1;            // the furthest level played this run, and its highest row
    int top_row = 0;
    int cursor = 0;                // the chosen line of the screen's menu
    int card_better = 0;           // Records::finish's bits for the card
    uint32_t card_frames = 0, card_shots = 0;

    int open(const char* pack_path);                 // 0, or 1 after the pack's one line
    // null: not kept; best runs go into the folder replays_path (made when
    // the first is kept).
    void keep(const char* records_path, const char* settings_path, const char* replays_path = nullptr);
    // The proof kept beside a level's map: its path with .replay for its extension.
    static std::string proofPath(const std::string& map);
    // The game starts on the first unfinished level, the world still behind
    // the title; scale 0 and fullscreen false take the settings'.
    void configure(Game& game, uint32_t scale, bool fullscreen);
    void started(Game& game);                        // after a successful init
    int firstUnfinished() const;                     // 0 when every level is finished
    // The title's lines: Continue (its level), each level reached, then
    // Settings and Quit (-1).
    std::vector<int> titleLevels() const;
    // "played 12:04, 57 shots fired, 3 levels finished, highest row 40 of 64
    // in level 4, not won"
    void summary(const Game& game, char* out, std::size_t size) const;

    void input(Game& game) override;
    bool updated(Game& game) override;
    void overlay(Game& game) override;
    void levelChanged(Game& game) override;
    void drawUnder(const Game& game) override;

private:
    bool held[6] = {};
    bool hit[6] = {};              // went down at this update
    Screen settings_from = Title;
    // A level change asked for after an update happens inside the next one,
    // before the entities update, as the restart key's does: a new player
    // is updated before it is first drawn.
    static const int NO_CHANGE = -1, RESTART = -2;
    int pending = NO_CHANGE;
    bool shown_fullscreen = false;
    int menu_level = 0;            // the level the title's level menu is about
    int watch_level = -1;          // a level to load and watch at the next update
    bool watching = false;         // the level in play is a replay's, not an attempt
    bool watch_b = false;          // the devices' B at the last update, while Watching
    bool pause_after = false;      // the restart after a proof goes back to the pause
    uint64_t ghost_level = 0;      // the level the ghost's path is of
    bool ghost_ready = false;      // ghost holds ghost_level's best run (or none)

    void track();
    void play(int index);          // the level goes in play at the next update
    void finish(Game& game);
    void pause(Game& game);
    bool menu(int items);          // Up / Down over items lines; true when A chose one
    void openSettings(Screen from);
    void changeSetting(int line, int step);
    std::vector<std::string> titleItems() const;
    void drawHud(const Game& game) const;
    void startWatch(int index, const Replay& replay, Screen from);
    void endWatch(Game& game, bool left);
    void showProof();
    void prepareGhost(const Game& game);
    void toggleGhost(const Game& game);
    void say(const std::string& line);
};
