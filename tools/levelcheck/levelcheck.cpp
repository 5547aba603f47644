// levelcheck: proves that a level can be won, with the game's own map,
// player and movement code, and points out what the game reads differently
// from what the map editor shows.
//
//   levelcheck [--margin N] [--max-seconds S] [--picture] MAP
//                                   lint the map, then search a route from
//                                   the spawn out through the top; print it
//                                   and its figures (and the map with the
//                                   route drawn in)
//   levelcheck [options] --replay   search the route on res/map.tmj (working
//                                   directory), then play it as button input
//                                   through the whole game loop, headless
//   levelcheck [options] --show     the same in a window, at the game's pace
//                                   (silently when there is no audio device)
//   levelcheck --lint MAP           only load and lint the map (0 loaded, 1 refused)
//   levelcheck --same-cells A B     load two maps and compare their cells
//                                   (0 the same, 1 one is refused, 2 they differ)
//
// --margin N: use only shots that still land on the same ledge when the
// charge or the aim is off by up to N updates or steps (default 1).
// --max-seconds S: stop the search after S seconds, as SIGINT or SIGTERM do.
//
// Exit status:
//   0  a route was found (and, with --replay or --show, played to the end)
//   1  the map is refused: the game will not load it, or it has not exactly
//      one spawn to search from
//   2  no route out through the top
//   3  stopped (SIGINT, SIGTERM, --max-seconds) before the search ended
//   4  the replay did not go where the search said
//   64 a bad command line
// What the search found so far is printed in every case. Progress goes to
// stderr when it is a terminal; stdout depends on nothing but the map.
//
// A shot is aim steps plus charge updates, played as buttons: hold left or
// right for |turn| + 1 updates (the aim turns from the second held update
// on), press the action button once, let go for charge - 1 updates, press it
// again (at 100 the shot leaves by itself), then wait with nothing held until
// the player rests. The search and the replay both go through play_shot's
// phases, so what the search saw is what the game does.
#include <SDL.h>
#include <SDL_mixer.h>
#include <cjson/cJSON.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cctype>
#include <climits>
#include <cstring>
#include <map>
#include <queue>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Entity.hpp"
#include "Game.hpp"
#include "Map.hpp"
#include "Player.hpp"
#include "Run.hpp"
#include "base64.hpp"
#include "config.hpp"
#include "filebuf.hpp"
#include "headless.hpp"
#include "input.hpp"
#include "plim_testing.h"

#include <unistd.h>

// Built with LeakSanitizer, a successful run must not fail for what the
// system's D-Bus library keeps after SDL's X11 video has shut down.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }

namespace {

const int EXIT_ROUTE = 0;
const int EXIT_REFUSED = 1;
const int EXIT_NO_ROUTE = 2;
const int EXIT_STOPPED = 3;
const int EXIT_REPLAY = 4;
const int EXIT_USAGE = 64;

volatile std::sig_atomic_t stop_signal = 0;

void on_stop_signal(int sig) { stop_signal = sig; }

// Installed before SDL starts: SDL leaves a handler that is already there
// alone, so Ctrl-C stops the search instead of queueing a quit event that
// nobody reads while it runs.
void catch_stop_signals() {
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_handler = on_stop_signal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
}

std::string plural(long n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// "(40, 87) px, cell (2, 5)": a position as the game has it and as
// level.txt counts cells, column and row from 0 at the top left.
std::string where(const Vec2& p) {
    char text[80];
    std::snprintf(text, sizeof text, "(%.0f, %.0f) px, cell (%d, %d)", p.x, p.y,
                  (int)std::floor(p.x / CFG_TSIZE), (int)std::floor(p.y / CFG_TSIZE));
    return text;
}

// Time, the stop signals and progress. Nothing here reaches stdout, which
// depends on nothing but the map.
struct Watch {
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    double max_seconds = 0.0; // 0: no bound
    bool progress = isatty(STDERR_FILENO) == 1;
    double shown = -1.0;      // when progress was last written

    double elapsed() const {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    // Why to stop now, or null.
    const char* stop_reason() const {
        if (stop_signal == SIGINT) return "SIGINT";
        if (stop_signal == SIGTERM) return "SIGTERM";
        if (max_seconds > 0.0 && elapsed() >= max_seconds) return "--max-seconds";
        return nullptr;
    }
    void report(long spots, long shots) {
        if (!progress) return;
        const double t = elapsed();
        if (shown >= 0.0 && t - shown < 0.25) return;
        shown = t;
        std::fprintf(stderr, "\r  searching: %s explored, %s tried, %.0f s\x1b[K",
                     plural(spots, "resting spot", "resting spots").c_str(), plural(shots, "shot", "shots").c_str(), t);
    }
    void clear() {
        if (progress && shown >= 0.0) std::fprintf(stderr, "\r\x1b[K");
        shown = -1.0;
    }
};

Watch watch;

const int MIN_CHARGE = 2;    // a second press needs one update without the button between
const int MAX_CHARGE = 100;  // the charge is full and the shot leaves by itself
const int MAX_TURN = 45;     // steps of 0.0625 rad from one end of the aim to the other
const int UNBOUNDED = 1000;  // a margin with no end on that side
const double DEGREES_PER_RADIAN = 57.29577951308232;
// A shot counts only when this many charge updates and aim steps either side
// of it land on the same ledge: a person's timing is never exact.
const int DEFAULT_MARGIN = 1;
const int SETTLE_LIMIT = 3000; // updates a shot may take to come to rest (50 s)

struct Buttons {
    bool left, right, action;
};

// The player's whole moving state; trails, camera and sprite do not feed back.
struct Body {
    Vec2 pos, vel, remainder;
    double angle, aim, charge;
    int state;
};

Body save(const Player& p) { return {p.pos, p.vel, p.remainder, p.angle, p.aim, p.charge, p.state}; }

void load(Player& p, const Body& b) {
    p.pos = b.pos;
    p.vel = b.vel;
    p.remainder = b.remainder;
    p.angle = b.angle;
    p.aim = b.aim;
    p.charge = b.charge;
    p.state = b.state;
}

struct Shot {
    int turn;   // aim steps, negative to the left
    int charge; // updates of charging, MIN_CHARGE..MAX_CHARGE
};

std::string describe(const Shot& s) {
    char text[48];
    std::snprintf(text, sizeof text, "aim %c%-2d charge %3d", s.turn < 0 ? 'L' : 'R', std::abs(s.turn),
                  s.charge);
    return text;
}

void hold(const Buttons& b) {
    plim_testing_hold(PLIM_BUTTON_LEFT, b.left);
    plim_testing_hold(PLIM_BUTTON_RIGHT, b.right);
    plim_testing_hold(PLIM_BUTTON_A, b.action);
}

// One update of the level with some buttons held, through the game's own
// run loop: the search steps it without drawing, the replay draws every
// frame (and shows it with --show).
class Runner {
public:
    Run& loop;
    Player* player;
    Game& game = loop.game;
    std::vector<Vec2>* path = nullptr; // when set, every update's position
    bool stopped = false;              // a stop signal, or the window closed
    struct Hit {
        double y;
        bool rising;
    };
    std::vector<Hit> wall_hits;        // and where it hit a wall in the air

    Runner(Run& loop, Player* player) : loop(loop), player(player) {}

    // false once the game has ended
    bool step(const Buttons& b) {
        hold(b);
        if (path) {
            const double before = player->vel.x;
            const bool rising = player->vel.y < 0.0;
            const bool going = step_once();
            path->push_back(player->pos);
            // Stopped or turned back in the air beside a wall: a bank.
            const int dir = before > 0 ? 1 : -1;
            if (std::abs(before) > 0.0 && player->vel.x * dir <= 0.0 && !player->collide(game, 1, 0, 1) &&
                player->collide(game, 1, dir, 0))
                wall_hits.push_back({player->pos.y, rising});
            return going;
        }
        return step_once();
    }

    bool step_once() {
        if (stop_signal || !loop.step()) {
            stopped = stop_signal || !game.quit_requested;
            return false;
        }
        return true;
    }

    bool exited() const { return game.quit_requested; }

    // At rest: ready to charge, and friction can no longer move it a pixel.
    bool resting() const {
        const Player& p = *player;
        if (p.state != Player::Ready || p.charge != 0.0 || p.vel.y != 0.0) return false;
        if (!p.collide(game, 1, 0, 1)) return false;
        // What friction still adds up to is under 10 times the speed.
        return std::abs(p.vel.x) < 0.05 && std::abs(p.remainder.x + 10.0 * p.vel.x) < 1.0;
    }

    // Nothing held until the player rests or leaves; false when it does
    // neither in time.
    bool settle() {
        for (int i = 0; i < SETTLE_LIMIT; i++) {
            if (!step({false, false, false})) return true;
            if (resting()) return true;
            if (fell_out()) return false;
        }
        return false;
    }

    // Below the grid every cell is empty and gravity only pulls down: once
    // there and falling, the player never lands. Seen at once, a shot into
    // a hole costs one update instead of the whole settling limit.
    bool fell_out() const {
        return player->vel.y >= 0.0 && player->pos.y > CFG_TSIZE * (static_cast<double>(game.map->height) + 1.0);
    }

    void turn(int steps) {
        if (steps == 0) return;
        for (int i = 0; i <= std::abs(steps); i++) step({steps < 0, steps > 0, false});
    }

    void press() { step({false, false, true}); }

    void wait(int updates) {
        for (int i = 0; i < updates; i++) step({false, false, false});
    }

    bool play_shot(const Shot& s) {
        turn(s.turn);
        press();
        wait(s.charge - 1);
        press();
        return settle();
    }
};

// Where a shot ends. Shots count as alike when they end on the same ledge
// (the floor cells under the player, as one unbroken run) or both leave;
// the search tells resting spots apart more finely, by 8-pixel bins.
struct Landing {
    enum Kind { Rest, Exit, Lost } kind;
    int row, first;   // the ledge: its cell row and its leftmost column
    int x, y;         // resting pixel
    bool alike(const Landing& o) const {
        return kind == o.kind && (kind != Rest || (row == o.row && first == o.first));
    }
    bool operator<(const Landing& o) const {
        if (kind != o.kind) return kind < o.kind;
        if (kind != Rest) return false;
        return y != o.y ? y < o.y : x / 8 < o.x / 8;
    }
};

Landing rest_landing(const Map& map, const Player& p) {
    const int x = (int)p.pos.x, y = (int)p.pos.y;
    const int row = (y + 4) / CFG_TSIZE; // under the box's bottom pixel row, y + 3
    int col = (x - 4) / CFG_TSIZE;
    if (map.get(col, row) != 1) col = (x + 3) / CFG_TSIZE;
    while (map.get(col - 1, row) == 1) col--;
    return {Landing::Rest, row, col, x, y};
}

struct Node {
    Body body;
    int parent;       // -1 for the spawn
    Shot shot;        // from the parent
    int charge_margin; // neighbouring charge updates either side that land alike
    int aim_margin;    // neighbouring aim steps either side that land alike
};

struct Leg {
    Shot shot;
    int charge_margin, aim_margin;
    Vec2 rest;      // where it rests; the last leg leaves instead
    bool bank;      // it hit a wall on the way up, or a tile or more above where it rests
    double aim;     // radians, after the turn
};

struct Route {
    Body start = {};        // at rest on the spawn
    std::vector<Leg> legs;  // the last one leaves through the top
    int spots = 0;          // resting spots explored
    Vec2 highest;           // the highest of them
    long shots = 0;         // shots simulated
    const char* stopped_by = nullptr; // why the search ended early
};

enum class Outcome { Found, NoRoute, NoRest, Stopped };

// How far a result at (k, n) of a grid of landings (aims by charges)
// extends unchanged along one axis: the smaller of the runs to either side.
// Past either end of the aim, and past a full charge, nothing changes any
// more (the aim is clamped, a full charge leaves by itself): a run that
// reaches such an end has no end on that side.
int margin(const std::vector<std::vector<Landing>>& grid, int k, int n, int dk, int dn) {
    const Landing& here = grid[k][n];
    int side[2] = {0, 0};
    for (int dir = 0; dir < 2; dir++) {
        const int sign = dir == 0 ? -1 : 1;
        for (int i = 1;; i++) {
            const int kk = k + sign * i * dk, nn = n + sign * i * dn;
            if (kk < 0 || kk >= (int)grid.size() || nn > MAX_CHARGE) {
                side[dir] = UNBOUNDED;
                break;
            }
            if (!grid[kk][nn].alike(here)) break;
            side[dir] = i;
        }
    }
    return std::min(side[0], side[1]);
}

std::string margin_text(int m) {
    return m >= UNBOUNDED ? std::string("any") : std::to_string(m);
}

void reset_buttons() {
    hold({false, false, false});
    input_update(); // every tracked button up again
}

// Best-first from the spawn, highest resting spot first. Every distinct
// resting pixel is expanded once with every aim and every charge.
Outcome search(Runner& run, Route& route, int least) {
    std::vector<Node> nodes;
    std::set<Landing> seen;
    // min-heap on height (y), then on discovery order
    std::priority_queue<std::pair<std::pair<double, int>, int>, std::vector<std::pair<std::pair<double, int>, int>>,
                        std::greater<>>
        open;

    reset_buttons();
    route.highest = run.player->pos;
    if (!run.settle() || run.exited()) return Outcome::NoRest;
    nodes.push_back({save(*run.player), -1, {0, 0}, 0, 0});
    seen.insert(rest_landing(*run.game.map, *run.player));
    open.push({{nodes[0].body.pos.y, 0}, 0});
    route.shots = 0;
    auto sum_up = [&]() {
        route.spots = (int)nodes.size();
        route.highest = nodes[0].body.pos;
        for (const Node& n : nodes)
            if (n.body.pos.y < route.highest.y) route.highest = n.body.pos;
    };

    while (!open.empty()) {
        const int at = open.top().second;
        open.pop();
        const Body start = nodes[at].body;

        // Every distinct aim reachable from this one, as signed step counts
        // in ascending order; of the turns that end clamped on the same aim
        // only the shortest is kept.
        std::vector<int> turns;
        std::vector<double> aims;
        for (int i = 0; i <= 2 * MAX_TURN; i++) {
            const int k = i % 2 ? (i + 1) / 2 : -(i / 2);
            const double aim = std::clamp(start.aim + k * 0.0625, -1.4, 1.4);
            bool repeat = false;
            for (double a : aims) repeat = repeat || std::abs(a - aim) < 1e-9;
            if (repeat) continue;
            turns.push_back(k);
            aims.push_back(aim);
        }
        std::sort(turns.begin(), turns.end());
        std::vector<std::vector<Landing>> grid(turns.size(), std::vector<Landing>(MAX_CHARGE + 1));
        std::vector<std::vector<Body>> bodies(turns.size(), std::vector<Body>(MAX_CHARGE + 1));
        for (size_t ki = 0; ki < turns.size(); ki++) {
            load(*run.player, start);
            run.game.quit_requested = false;
            reset_buttons();
            run.turn(turns[ki]);
            run.press();
            grid[ki][0] = grid[ki][1] = {Landing::Lost, 0, 0, 0, 0};
            for (int n = MIN_CHARGE; n <= MAX_CHARGE; n++) {
                // A shot takes at most a few milliseconds: checked this
                // often, a stop is seen well within a second.
                if ((route.stopped_by = watch.stop_reason())) {
                    sum_up();
                    return Outcome::Stopped;
                }
                watch.report((long)nodes.size(), route.shots);
                run.wait(1);
                const Body charging = save(*run.player);
                run.press();
                const bool settled = run.settle();
                route.shots++;
                const Player& p = *run.player;
                if (run.exited())
                    grid[ki][n] = {Landing::Exit, 0, 0, 0, 0};
                else if (!settled)
                    grid[ki][n] = {Landing::Lost, 0, 0, 0, 0};
                else
                    grid[ki][n] = rest_landing(*run.game.map, p);
                bodies[ki][n] = save(p);
                load(*run.player, charging);
                run.game.quit_requested = false;
                reset_buttons();
                // The charging update just replayed saw the button up.
            }
        }

        // For each landing, the most forgiving shot that reaches it.
        struct Pick {
            int ki, n, cm, am;
        };
        std::map<Landing, Pick> best;
        for (size_t ki = 0; ki < turns.size(); ki++) {
            for (int n = MIN_CHARGE; n <= MAX_CHARGE; n++) {
                const Landing& l = grid[ki][n];
                if (l.kind == Landing::Lost || seen.count(l)) continue;
                Pick p = {(int)ki, n, margin(grid, (int)ki, n, 0, 1), margin(grid, (int)ki, n, 1, 0)};
                if (std::min(p.cm, p.am) < least) continue;
                auto found = best.find(l);
                if (found == best.end()) {
                    best[l] = p;
                    continue;
                }
                const Pick& o = found->second;
                if (std::min(p.cm, p.am) > std::min(o.cm, o.am) ||
                    (std::min(p.cm, p.am) == std::min(o.cm, o.am) && p.cm + p.am > o.cm + o.am))
                    found->second = p;
            }
        }
        for (const auto& [landing, pick] : best) {
            const Shot shot = {turns[pick.ki], pick.n};
            if (landing.kind == Landing::Exit) {
                route.legs.push_back({shot, pick.cm, pick.am, Vec2(), false, 0.0});
                for (int i = at; i > 0; i = nodes[i].parent)
                    route.legs.push_back({nodes[i].shot, nodes[i].charge_margin, nodes[i].aim_margin,
                                          nodes[i].body.pos, false, 0.0});
                std::reverse(route.legs.begin(), route.legs.end());
                route.start = nodes[0].body;
                sum_up();
                return Outcome::Found;
            }
            seen.insert(landing);
            nodes.push_back({bodies[pick.ki][pick.n], at, shot, pick.cm, pick.am});
            open.push({{landing.y, (int)nodes.size() - 1}, (int)nodes.size() - 1});
        }
    }
    sum_up();
    return Outcome::NoRoute;
}

// A window needs no sound: without an audio device the route is shown
// silently rather than not at all.
void audio_or_silence() {
    bool ok = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
    if (ok) {
        ok = Mix_OpenAudio(44100, AUDIO_S16LSB, 2, 1024) == 0;
        if (ok) Mix_CloseAudio();
    }
    if (!ok) {
        std::fprintf(stderr, "levelcheck: no audio device (%s): playing silently\n", SDL_GetError());
        setenv("SDL_AUDIODRIVER", "dummy", 1);
    }
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

// --- lint: what the game reads differently from what the editor shows ------

typedef std::vector<std::pair<int, int>> Cells;

// "(2, 5), (3, 5) and 12 more"
std::string cell_list(const Cells& cells) {
    const size_t SHOWN = 8;
    std::string text;
    for (size_t i = 0; i < cells.size() && i < SHOWN; i++) {
        if (i) text += ", ";
        text += "(" + std::to_string(cells[i].first) + ", " + std::to_string(cells[i].second) + ")";
    }
    if (cells.size() > SHOWN) text += " and " + std::to_string(cells.size() - SHOWN) + " more";
    return text;
}

std::string ordinal(int n) {
    const char* suffix = n % 100 >= 11 && n % 100 <= 13 ? "th" : n % 10 == 1 ? "st" : n % 10 == 2 ? "nd" : n % 10 == 3 ? "rd" : "th";
    return std::to_string(n) + suffix;
}

const uint32_t FLIP_BITS = 0xF0000000u; // Tiled's flips, its diagonal and its hexagonal turn

// Tile layers anywhere after the first, groups included.
void later_tile_layers(const cJSON* layers, int& index, std::vector<std::pair<std::string, int>>& found) {
    const cJSON* l = nullptr;
    cJSON_ArrayForEach(l, layers) {
        const cJSON* type = cJSON_GetObjectItem(l, "type");
        const cJSON* name = cJSON_GetObjectItem(l, "name");
        if (cJSON_IsString(type) && std::strcmp(type->valuestring, "group") == 0) {
            later_tile_layers(cJSON_GetObjectItem(l, "layers"), index, found);
            continue;
        }
        index++;
        if (index > 1 && cJSON_IsString(type) && std::strcmp(type->valuestring, "tilelayer") == 0)
            found.push_back({cJSON_IsString(name) ? name->valuestring : "", index});
    }
}

// Prints one "lint:" line for each thing found; returns how many.
int lint(const char* path, const Map& map) {
    int found = 0;
    auto say = [&](const std::string& text) {
        std::printf("lint: %s\n", text.c_str());
        found++;
    };
    Cells flipped, unseen, brick_like, spawns;
    for (uint32_t y = 0; y < map.height; y++)
        for (uint32_t x = 0; x < map.width; x++) {
            const uint32_t v = (uint32_t)map.get((int)x, (int)y);
            const std::pair<int, int> c((int)x, (int)y);
            if (v & FLIP_BITS)
                flipped.push_back(c);
            else if (v == 31)
                spawns.push_back(c);
            else if (v == 30 || v > 31)
                unseen.push_back(c);
            else if (v >= 2 && v <= 10)
                brick_like.push_back(c);
        }
    if (!flipped.empty())
        say(plural((long)flipped.size(), "flipped or rotated cell", "flipped or rotated cells") + " at " +
            cell_list(flipped) +
            ": the game does not flip tiles and treats these as empty (horizontally flipped ones log \"tile is "
            "negative\" every frame); paint them again with the brush unflipped (Tiled's X, Y and Z keys flip "
            "and rotate it)");
    if (!unseen.empty())
        say(plural((long)unseen.size(), "cell", "cells") + " at " + cell_list(unseen) +
            " the game neither draws nor collides with (tile 29, or tiles past the spawn tile 30): use tiles 0 to "
            "28, or tile 30 for the spawn");
    if (!brick_like.empty())
        say(plural((long)brick_like.size(), "cell", "cells") + " at " + cell_list(brick_like) +
            " drawn as brick but passable (tiles 1 to 9 of the first row): only tile 0 is solid brick");
    if (spawns.size() > 1)
        say(std::to_string(spawns.size()) + " spawn cells at " + cell_list(spawns) +
            ": the game starts a player on each and the camera on the last; keep one");

    std::size_t size = 0;
    if (filebuf_read(path, &size) != 0) return found;
    cJSON* root = cJSON_ParseWithLength(filebuf, size);
    if (!root) return found;
    const cJSON* tilesets = cJSON_GetObjectItem(root, "tilesets");
    const cJSON* first = cJSON_GetArrayItem(tilesets, 0);
    if (first) {
        const cJSON* gid = cJSON_GetObjectItem(first, "firstgid");
        if (cJSON_IsNumber(gid) && gid->valueint != 1)
            say("the first tile set starts at gid " + std::to_string(gid->valueint) +
                ", not 1: the game reads a cell as tile (cell - 1) of tset.bmp, so every tile is off by " +
                std::to_string(gid->valueint - 1) + "; make tset.bmp the first tile set of the map");
        const cJSON* image = cJSON_GetObjectItem(first, "image");
        const cJSON* source = cJSON_GetObjectItem(first, "source");
        const char* file = cJSON_IsString(image) ? image->valuestring : cJSON_IsString(source) ? source->valuestring : "";
        const char* base = std::strrchr(file, '/') ? std::strrchr(file, '/') + 1 : file;
        if (*base && std::strncmp(base, "tset.", 5) != 0)
            say(std::string("the first tile set is '") + file +
                "', not tset.bmp: Tiled shows its tiles, the game draws tset.bmp's");
    }
    const cJSON* layers = cJSON_GetObjectItem(root, "layers");
    std::vector<std::pair<std::string, int>> later;
    int index = 0;
    later_tile_layers(layers, index, later);
    for (const auto& l : later)
        say("tile layer '" + l.first + "' (the " + ordinal(l.second) +
            " from the bottom of Tiled's Layers list) is ignored: the game reads only the lowest layer; merge it "
            "into that one or delete it");
    // Plain base64 that stops early leaves the rest of the level empty: a
    // line break or any other character outside base64 ends the text.
    const cJSON* layer = cJSON_GetArrayItem(layers, 0);
    const cJSON* compression = cJSON_GetObjectItem(layer, "compression");
    const cJSON* data = cJSON_GetObjectItem(layer, "data");
    if (cJSON_IsString(data) && !(cJSON_IsString(compression) && compression->valuestring[0])) {
        const std::size_t length = std::strlen(data->valuestring);
        std::vector<uint8_t> bytes(length / 4 * 3 + 3);
        uint8_t* end = b64tobin(bytes.data(), data->valuestring);
        const std::size_t got = end ? (std::size_t)(end - bytes.data()) : 0;
        const std::size_t want = (std::size_t)map.width * map.height * 4;
        if (got < want) {
            std::size_t stop = 0;
            while (stop < length && (std::isalnum((unsigned char)data->valuestring[stop]) ||
                                     std::strchr("+/", data->valuestring[stop])))
                stop++;
            say("the layer's data ends after " + std::to_string(got / 4) + " of " + std::to_string(want / 4) +
                " cells" + (stop < length ? ", at character " + std::to_string(stop + 1) : std::string()) +
                ": the rest of the level is empty; save the map again from Tiled");
        }
    }
    cJSON_Delete(root);
    return found;
}

// --- the route ---------------------------------------------------------------

// Where the game puts the player of the map's one spawn cell, from the
// game's own spawning.
Vec2 spawn_position(const Map& map) {
    Game game;
    map.create_entities(game);
    return game.entities[0] ? game.entities[0]->pos : Vec2();
}

int spawn_count(const Map& map) {
    int n = 0;
    for (uint32_t y = 0; y < map.height; y++)
        for (uint32_t x = 0; x < map.width; x++)
            if (map.get((int)x, (int)y) == 31) n++;
    return n;
}

// The map as text, with the route drawn in: "+" where the player's centre
// passed, the shot's number (1-9, then a-z) where it came to rest.
void print_picture(const Map& map, const Route& route, const std::vector<Vec2>& path) {
    std::vector<std::string> rows(map.height, std::string(map.width, ' '));
    for (uint32_t y = 0; y < map.height; y++)
        for (uint32_t x = 0; x < map.width; x++) {
            const int v = map.get((int)x, (int)y);
            rows[y][x] = v == 1 ? '#' : v == 31 ? 'S' : v != 0 ? ':' : '.';
        }
    auto mark = [&](const Vec2& p, char c) {
        const int x = (int)std::floor(p.x / CFG_TSIZE), y = (int)std::floor(p.y / CFG_TSIZE);
        if (x >= 0 && y >= 0 && x < (int)map.width && y < (int)map.height) {
            char& cell = rows[y][x];
            if (c != '+' || cell == '.' || cell == ':') cell = c;
        }
    };
    for (const Vec2& p : path) mark(p, '+');
    for (size_t i = 0; i + 1 < route.legs.size(); i++)
        mark(route.legs[i].rest, i < 9 ? (char)('1' + i) : (char)('a' + (i - 9) % 26));
    std::printf("  # brick  . empty  : any other cell  S spawn  + the player's path  "
                "1-9, a-z where shot 1, 2, ... comes to rest\n");
    for (uint32_t y = 0; y < map.height; y++) std::printf("  %2u %s\n", y, rows[y].c_str());
}

void print_stop(const char* path, const Route& route, int least, Outcome outcome) {
    const std::string spots = plural(route.spots, "resting spot", "resting spots");
    const std::string shots = plural(route.shots, "shot", "shots");
    if (outcome == Outcome::NoRest)
        std::printf("%s: no route: the player does not come to rest at the spawn (it falls on from %s)\n", path,
                    where(route.highest).c_str());
    else if (outcome == Outcome::Stopped)
        std::printf("stopped by %s before the search ended: no route yet with margins of %d or more; %s reached "
                    "(the highest at %s), %s tried\n",
                    route.stopped_by, least, spots.c_str(), where(route.highest).c_str(), shots.c_str());
    else
        std::printf("no route out through the top with margins of %d or more: %s reached (the highest at %s), "
                    "%s tried\n",
                    least, spots.c_str(), where(route.highest).c_str(), shots.c_str());
}

// Lints the map at path, finds the route and prints it; the exit status.
int find_route(const char* path, int least, bool picture, Route& route) {
    {
        Map* map = new Map(path);
        const bool loaded = map && !map->error;
        const int spawns = loaded ? spawn_count(*map) : 0;
        if (loaded) {
            std::printf("%s: %u x %u cells", path, map->width, map->height);
            if (spawns == 1) std::printf(", spawn at %s", where(spawn_position(*map)).c_str());
            std::printf("\n");
            lint(path, *map);
        }
        delete map;
        if (!loaded) {
            std::printf("%s: the map is refused\n", path);
            return EXIT_REFUSED;
        }
        if (spawns != 1) {
            std::printf(spawns ? "%s: %d spawn cells; the route starts from exactly one\n"
                               : "%s: no spawn cell (tile 30, cell value 31): the game would start without a "
                                 "player\n",
                        path, spawns);
            return EXIT_REFUSED;
        }
    }
    // The search only reads the player's body; its frames are never shown,
    // and it would log every sound it plays and every trail. Only its own
    // report matters: the framework logs on its own again before the route
    // is printed.
    SDL_LogSetPriority(SDL_LOG_CATEGORY_APPLICATION, SDL_LOG_PRIORITY_CRITICAL);
    Run loop;
    loop.drawing = false;
    loop.game.poll_events = false;
    loop.game.map_path = path;
    Player* player = loop.start() == 0 ? dynamic_cast<Player*>(loop.game.entities[0]) : nullptr;
    if (!player) {
        SDL_LogSetPriority(SDL_LOG_CATEGORY_APPLICATION, SDL_LOG_PRIORITY_INFO);
        return EXIT_REFUSED;
    }
    plim_testing_unpace();
    Game& game = loop.game;
    Runner run(loop, player);
    const Outcome outcome = search(run, route, least);
    watch.clear();
    if (outcome != Outcome::Found) {
        SDL_LogSetPriority(SDL_LOG_CATEGORY_APPLICATION, SDL_LOG_PRIORITY_INFO);
        print_stop(path, route, least, outcome);
        return outcome == Outcome::Stopped ? EXIT_STOPPED : EXIT_NO_ROUTE;
    }
    // Walk the route once more to see its path and its banks.
    std::vector<Vec2> trace;
    load(*player, route.start);
    reset_buttons();
    run.path = &trace;
    for (Leg& leg : route.legs) {
        run.wall_hits.clear();
        run.play_shot(leg.shot);
        leg.aim = player->aim;
        // Falling hits just above the floor are the landing rattling in its cup.
        leg.bank = false;
        for (const Runner::Hit& hit : run.wall_hits)
            leg.bank = leg.bank || run.exited() || hit.rising || hit.y <= leg.rest.y - CFG_TSIZE;
    }
    run.path = nullptr;
    SDL_LogSetPriority(SDL_LOG_CATEGORY_APPLICATION, SDL_LOG_PRIORITY_INFO);
    if (picture) print_picture(*game.map, route, trace);

    std::printf("route, %s. Aim: steps Left or Right from where the previous shot left it (straight up at the "
                "spawn), 0.0625 rad (3.6 deg) each. Margins: charge updates / aim steps either side that land "
                "alike:\n",
                plural((long)route.legs.size(), "shot", "shots").c_str());
    int narrowest = INT_MAX, narrowest_at = 0, narrowest_aim = INT_MAX, banks = 0;
    for (size_t i = 0; i < route.legs.size(); i++) {
        const Leg& leg = route.legs[i];
        const std::string rest =
            i + 1 < route.legs.size() ? "rests at " + where(leg.rest) : std::string("leaves through the top");
        std::printf("  %2zu  %s (%+4.0f deg)  margin %3s / %-3s -> %s%s\n", i + 1, describe(leg.shot).c_str(),
                    leg.aim * DEGREES_PER_RADIAN, margin_text(leg.charge_margin).c_str(),
                    margin_text(leg.aim_margin).c_str(), rest.c_str(), leg.bank ? ", off a wall" : "");
        if (leg.charge_margin < narrowest) narrowest = leg.charge_margin, narrowest_at = (int)i + 1;
        narrowest_aim = std::min(narrowest_aim, leg.aim_margin);
        banks += leg.bank;
    }
    std::printf("figures: %s, %d of them off a wall; narrowest charge margin %d (shot %d), narrowest aim "
                "margin %d; %s reached, %s simulated\n",
                plural((long)route.legs.size(), "shot", "shots").c_str(), banks, narrowest, narrowest_at,
                narrowest_aim, plural(route.spots, "resting spot", "resting spots").c_str(),
                plural(route.shots, "shot", "shots").c_str());
    return EXIT_ROUTE;
}

// Plays the route through Game::init and the frame loop, checking every
// landing against the search.
int replay(const Route& route, bool show) {
    Run loop;
    Game& game = loop.game;
    Player* player = loop.start() == 0 ? dynamic_cast<Player*>(game.entities[0]) : nullptr;
    if (!player) return EXIT_REFUSED;
    if (!show) {
        plim_testing_unpace(); // as fast as it goes
    }
    Runner run(loop, player);
    reset_buttons();
    run.settle();
    for (size_t i = 0; i < route.legs.size() && !run.stopped; i++) {
        const Leg& leg = route.legs[i];
        const bool settled = run.play_shot(leg.shot);
        if (i + 1 == route.legs.size() || run.stopped) break;
        if (!settled || run.exited() || player->pos.x != leg.rest.x || player->pos.y != leg.rest.y) {
            std::printf("replay: shot %zu (%s) rests at %s, the search had %s\n", i + 1, describe(leg.shot).c_str(),
                        where(player->pos).c_str(), where(leg.rest).c_str());
            return EXIT_REPLAY;
        }
    }
    if (run.stopped) {
        std::printf("replay: stopped after %llu frames\n", (unsigned long long)PLIM_GetTick());
        return EXIT_STOPPED;
    }
    // The update after the player's quit reports the end of the game.
    for (int i = 0; i < 4 && !game.quit_requested; i++) run.step({false, false, false});
    const bool ended = game.quit_requested && !loop.step();
    std::printf(ended ? "replay: the game ended through the top after %s, %llu frames\n"
                      : "replay: the last shot did not end the game (%s, %llu frames)\n",
                plural((long)route.legs.size(), "shot", "shots").c_str(), (unsigned long long)PLIM_GetTick());
    return ended ? EXIT_ROUTE : EXIT_REPLAY;
}

int same_cells(const char* a, const char* b) {
    Map* first = new Map(a);
    Map* second = new Map(b);
    bool same = first && second && !first->error && !second->error && first->width == second->width &&
                first->height == second->height &&
                std::memcmp(first->data, second->data, sizeof(int32_t) * first->width * first->height) == 0;
    const bool loaded = first && second && !first->error && !second->error;
    if (loaded) {
        std::printf(same ? "%s and %s hold the same %u x %u cells\n" : "%s and %s differ\n", a, b,
                    first->width, first->height);
    } else {
        std::printf("%s or %s is refused\n", a, b);
    }
    delete first;
    delete second;
    filebuf_deinit();
    return same ? EXIT_ROUTE : loaded ? EXIT_NO_ROUTE : EXIT_REFUSED;
}

int lint_only(const char* path) {
    Map* map = new Map(path);
    const bool loaded = map && !map->error;
    if (loaded) {
        std::printf("%s: %u x %u cells\n", path, map->width, map->height);
        if (lint(path, *map) == 0) std::printf("lint: nothing found\n");
    } else {
        std::printf("%s: the map is refused\n", path);
    }
    delete map;
    filebuf_deinit();
    return loaded ? EXIT_ROUTE : EXIT_REFUSED;
}

// A whole number in [low, high], or -1.
long number(const char* text, long low, long high) {
    char* end = nullptr;
    const long n = std::strtol(text, &end, 10);
    return *text && !*end && n >= low && n <= high ? n : -1;
}

}  // namespace

int main(int argc, char** argv) {
    int least = DEFAULT_MARGIN;
    bool picture = false, bad = false;
    std::vector<const char*> words;
    for (int i = 1; i < argc; i++) {
        if (std::strcmp(argv[i], "--picture") == 0) {
            picture = true;
        } else if (std::strcmp(argv[i], "--margin") == 0 && i + 1 < argc) {
            least = (int)number(argv[++i], 0, MAX_CHARGE);
            bad = bad || least < 0;
        } else if (std::strcmp(argv[i], "--max-seconds") == 0 && i + 1 < argc) {
            const long n = number(argv[++i], 1, 1000000);
            watch.max_seconds = (double)n;
            bad = bad || n < 0;
        } else {
            words.push_back(argv[i]);
        }
    }
    catch_stop_signals();
    const char* mode = words.empty() ? "" : words[0];
    if (!bad && words.size() == 3 && std::strcmp(mode, "--same-cells") == 0) return same_cells(words[1], words[2]);
    if (!bad && words.size() == 2 && std::strcmp(mode, "--lint") == 0) return lint_only(words[1]);
    if (!bad && words.size() == 1 && (std::strcmp(mode, "--replay") == 0 || std::strcmp(mode, "--show") == 0)) {
        const bool show = std::strcmp(mode, "--show") == 0;
        Route route;
        // A tool, not the game: it may pick SDL's drivers, and gives the
        // caller's back for --show's window.
        testing_support::HeadlessDrivers headless;
        const int found = find_route("res/map.tmj", least, picture, route);
        if (found != EXIT_ROUTE) return found;
        if (show) {
            headless.restore();
            audio_or_silence();
        }
        return replay(route, show);
    }
    if (!bad && words.size() == 1 && mode[0] != '-') {
        Route route;
        testing_support::HeadlessDrivers headless;
        const int found = find_route(mode, least, picture, route);
        filebuf_deinit();
        return found;
    }
    std::fprintf(stderr,
                 "usage: levelcheck [--margin N] [--max-seconds S] [--picture] MAP | --replay | --show\n"
                 "       levelcheck --lint MAP | --same-cells MAP MAP\n"
                 "exit status: 0 route found, 1 map refused, 2 no route, 3 stopped, 4 replay differs, 64 usage\n");
    return EXIT_USAGE;
}
