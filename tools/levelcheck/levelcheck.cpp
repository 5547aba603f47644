// levelcheck: proves that a level can be won, with the game's own map,
// player and movement code.
//
//   levelcheck [--margin N] [--picture] MAP
//                                   search a route from the spawn out through
//                                   the top; print it and its figures (and the
//                                   map with the route drawn in)
//   levelcheck [--margin N] --replay
//                                   search the route on res/map.tmj (working
//                                   directory), then play it as button input
//                                   through the whole game loop, headless
//   levelcheck [--margin N] --show  the same in a window, at the game's pace
//   levelcheck --same-cells A B     load two maps and compare their cells
//
// --margin N: use only shots that still land on the same ledge when the
// charge or the aim is off by up to N updates or steps (default 1).
//
// Exit status 0 on success; 1 when a map is refused, has no route, or the
// replay does not end the game; 2 on a bad command line.
//
// A shot is aim steps plus charge updates, played as buttons: hold left or
// right for |turn| + 1 updates (the aim turns from the second held update
// on), press the action button once, let go for charge - 1 updates, press it
// again (at 100 the shot leaves by itself), then wait with nothing held until
// the player rests. The search and the replay both go through play_shot's
// phases, so what the search saw is what the game does.
#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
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
#include "config.hpp"
#include "filebuf.hpp"
#include "headless.hpp"
#include "input.hpp"
#include "plim_testing.h"

namespace {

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

// One update of the level with some buttons held. The search runs the player
// alone and drops its trail at once (trails never touch the player); the
// replay runs the real frame loop.
class Runner {
public:
    Game& game;
    Player* player;
    bool whole_loop;
    std::vector<Vec2>* path = nullptr; // when set, every update's position
    struct Hit {
        double y;
        bool rising;
    };
    std::vector<Hit> wall_hits;        // and where it hit a wall in the air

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
        if (!whole_loop) {
            input_update();
            player->update(game);
            for (int i = 1; i < Game::SLOTS && game.entities[i]; i++) {
                delete game.entities[i];
                game.entities[i] = nullptr;
            }
            return !game.quit_requested;
        }
        if (game.update()) return false;
        PLIM_DrawBegin();
        game.draw();
        PLIM_DrawEnd();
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
        }
        return false;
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
    Body start;             // at rest on the spawn
    std::vector<Leg> legs;  // the last one leaves through the top
    int spots;              // resting spots explored
    Vec2 highest;           // the highest of them
    long shots;             // shots simulated
};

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
bool search(Runner& run, Route& route, int least) {
    std::vector<Node> nodes;
    std::set<Landing> seen;
    // min-heap on height (y), then on discovery order
    std::priority_queue<std::pair<std::pair<double, int>, int>, std::vector<std::pair<std::pair<double, int>, int>>,
                        std::greater<>>
        open;

    reset_buttons();
    if (!run.settle() || run.exited()) {
        std::printf("the player does not come to rest at the spawn\n");
        return false;
    }
    nodes.push_back({save(*run.player), -1, {0, 0}, 0, 0});
    seen.insert(rest_landing(*run.game.map, *run.player));
    open.push({{nodes[0].body.pos.y, 0}, 0});
    route.shots = 0;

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
                route.spots = (int)nodes.size();
                return true;
            }
            seen.insert(landing);
            nodes.push_back({bodies[pick.ki][pick.n], at, shot, pick.cm, pick.am});
            open.push({{landing.y, (int)nodes.size() - 1}, (int)nodes.size() - 1});
        }
    }
    route.spots = (int)nodes.size();
    route.highest = nodes[0].body.pos;
    for (const Node& n : nodes)
        if (n.body.pos.y < route.highest.y) route.highest = n.body.pos;
    return false;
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
    for (uint32_t y = 0; y < map.height; y++) std::printf("  %2u %s\n", y, rows[y].c_str());
}

// Finds the route on the map at path and prints it.
bool find_route(const char* path, int least, bool picture, Route& route) {
    Game game;
    game.map = new Map(path);
    if (!game.map || game.map->error) {
        std::printf("%s: the map is refused\n", path);
        return false;
    }
    const int spawns = spawn_count(*game.map);
    if (spawns != 1) {
        std::printf("%s: %d spawn cells; the route starts from exactly one\n", path, spawns);
        return false;
    }
    game.map->create_entities(game);
    Player* player = static_cast<Player*>(game.entities[0]);
    if (!player) return false;
    if (PLIM_Init(cfg) != 0) return false;
    if (PLIM_ImageLoad("res/player.bmp") < 0) return false;
    std::printf("%s: %u x %u cells, spawn at (%.0f, %.0f)\n", path, game.map->width, game.map->height,
                player->pos.x, player->pos.y);

    // The search plays no sounds (none are loaded) and would log every
    // attempt; only its own report matters. The framework logs on its own
    // again before the route is printed.
    SDL_LogSetPriority(SDL_LOG_CATEGORY_APPLICATION, SDL_LOG_PRIORITY_CRITICAL);
    Runner run = {game, player, false, nullptr, {}};
    const auto t0 = std::chrono::steady_clock::now();
    const bool found = search(run, route, least);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();

    if (!found) {
        SDL_LogSetPriority(SDL_LOG_CATEGORY_APPLICATION, SDL_LOG_PRIORITY_INFO);
        std::printf("no route out through the top with margins of %d or more: %d resting spots reached "
                    "(the highest at (%.0f, %.0f), row %d), %ld shots tried in %.1f s\n",
                    least, route.spots, route.highest.x, route.highest.y, (int)route.highest.y / CFG_TSIZE,
                    route.shots, seconds);
        return false;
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

    std::printf("route, %zu shots (margins: charge updates / aim steps either side that land alike):\n",
                route.legs.size());
    int narrowest = INT_MAX, narrowest_at = 0, narrowest_aim = INT_MAX, banks = 0;
    for (size_t i = 0; i < route.legs.size(); i++) {
        const Leg& leg = route.legs[i];
        char where[40] = "leaves through the top";
        if (i + 1 < route.legs.size()) std::snprintf(where, sizeof where, "rests at (%.0f, %.0f)", leg.rest.x, leg.rest.y);
        std::printf("  %2zu  %s (%+4.0f deg)  margin %3s / %-3s -> %s%s\n", i + 1, describe(leg.shot).c_str(),
                    leg.aim * DEGREES_PER_RADIAN, margin_text(leg.charge_margin).c_str(),
                    margin_text(leg.aim_margin).c_str(), where, leg.bank ? ", off a wall" : "");
        if (leg.charge_margin < narrowest) narrowest = leg.charge_margin, narrowest_at = (int)i + 1;
        narrowest_aim = std::min(narrowest_aim, leg.aim_margin);
        banks += leg.bank;
    }
    std::printf("figures: %zu shots, %d of them off a wall; narrowest charge margin %d (shot %d), narrowest "
                "aim margin %d; %d resting spots reached, %ld shots simulated in %.1f s\n",
                route.legs.size(), banks, narrowest, narrowest_at, narrowest_aim, route.spots, route.shots, seconds);
    return true;
}

// Plays the route through Game::init and the frame loop, checking every
// landing against the search.
int replay(const Route& route, bool show) {
    Game game;
    Player* player = game.init() == 0 ? static_cast<Player*>(game.entities[0]) : nullptr;
    if (!player) {
        filebuf_deinit();
        return 1;
    }
    if (!show) {
        plim_testing_unpace(); // as fast as it goes
    }
    Runner run = {game, player, true, nullptr, {}};
    reset_buttons();
    run.settle();
    for (size_t i = 0; i < route.legs.size(); i++) {
        const Leg& leg = route.legs[i];
        const bool settled = run.play_shot(leg.shot);
        if (i + 1 == route.legs.size()) break;
        if (!settled || run.exited() || player->pos.x != leg.rest.x || player->pos.y != leg.rest.y) {
            std::printf("replay: shot %zu (%s) rests at (%.0f, %.0f), the search had (%.0f, %.0f)\n", i + 1,
                        describe(leg.shot).c_str(), player->pos.x, player->pos.y, leg.rest.x, leg.rest.y);
            filebuf_deinit();
            return 1;
        }
    }
    // The update after the player's quit reports the end of the game.
    for (int i = 0; i < 4 && !game.quit_requested; i++) run.step({false, false, false});
    const bool ended = game.quit_requested && game.update();
    std::printf(ended ? "replay: the game ended through the top after %zu shots, %llu frames\n"
                      : "replay: the last shot did not end the game (%zu shots, %llu frames)\n",
                route.legs.size(), (unsigned long long)PLIM_GetTick());
    filebuf_deinit();
    return ended ? 0 : 1;
}

bool same_cells(const char* a, const char* b) {
    Map* first = new Map(a);
    Map* second = new Map(b);
    bool same = first && second && !first->error && !second->error && first->width == second->width &&
                first->height == second->height &&
                std::memcmp(first->data, second->data, sizeof(int32_t) * first->width * first->height) == 0;
    if (first && second && !first->error && !second->error) {
        std::printf(same ? "%s and %s hold the same %u x %u cells\n" : "%s and %s differ\n", a, b,
                    first->width, first->height);
    } else {
        std::printf("%s or %s is refused\n", a, b);
    }
    delete first;
    delete second;
    filebuf_deinit();
    return same;
}

}  // namespace

int main(int argc, char** argv) {
    int least = DEFAULT_MARGIN;
    bool picture = false;
    std::vector<const char*> words;
    for (int i = 1; i < argc; i++) {
        if (std::strcmp(argv[i], "--picture") == 0) {
            picture = true;
        } else if (std::strcmp(argv[i], "--margin") == 0 && i + 1 < argc) {
            char* end = nullptr;
            const long n = std::strtol(argv[++i], &end, 10);
            least = *argv[i] && !*end && n >= 0 && n <= MAX_CHARGE ? (int)n : -1;
        } else {
            words.push_back(argv[i]);
        }
    }
    const char* mode = words.empty() ? "" : words[0];
    if (least >= 0 && words.size() == 3 && std::strcmp(mode, "--same-cells") == 0)
        return same_cells(words[1], words[2]) ? 0 : 1;
    if (least >= 0 && words.size() == 1 && (std::strcmp(mode, "--replay") == 0 || std::strcmp(mode, "--show") == 0)) {
        const bool show = std::strcmp(mode, "--show") == 0;
        Route route;
        // A tool, not the game: it may pick SDL's drivers, and gives the
        // caller's back for --show's window.
        testing_support::HeadlessDrivers headless;
        if (!find_route("res/map.tmj", least, picture, route)) return 1;
        if (show) headless.restore();
        return replay(route, show);
    }
    if (least >= 0 && words.size() == 1 && mode[0] != '-') {
        Route route;
        testing_support::HeadlessDrivers headless;
        const bool found = find_route(mode, least, picture, route);
        filebuf_deinit();
        return found ? 0 : 1;
    }
    std::fprintf(stderr,
                 "usage: levelcheck [--margin N] [--picture] MAP | --replay | --show\n"
                 "       levelcheck --same-cells MAP MAP\n");
    return 2;
}
