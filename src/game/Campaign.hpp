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
// pad in use going away pause; the pad's Back restarts (R too, as ever).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Pack.hpp"
#include "Records.hpp"
#include "RunHooks.hpp"
#include "Settings.hpp"

class Game;

class Campaign : public RunHooks {
public:
    enum Screen { Title, Playing, Paused, SettingsScreen, Card, End };

    Pack pack;
    Records records;
    Settings settings;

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
    void keep(const char* records_path, const char* settings_path); // null: not kept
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

    void track();
    void play(int index);          // the level goes in play at the next update
    void finish(Game& game);
    void pause(Game& game);
    bool menu(int items);          // Up / Down over items lines; true when A chose one
    void openSettings(Screen from);
    void changeSetting(int line, int step);
    std::vector<std::string> titleItems() const;
    void drawHud(const Game& game) const;
};
