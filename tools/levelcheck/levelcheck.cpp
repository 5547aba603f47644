// levelcheck: proves that a level can be won, with the game's own map,
// player and movement code, and points out what the game reads differently
// from what the map editor shows.
//
//   levelcheck [--margin N] [--threads N] [--max-seconds S] [--picture] [--reach] MAP
//                                   lint the map, then search a route from
//                                   the spawn out through the top; print it
//                                   and its figures (and the map with the
//                                   route drawn in, or with the resting spots
//                                   reached when there is none; and how high
//                                   each charge carries from each spot)
//   levelcheck [options] PACK       the same for every level of a pack file
//   levelcheck [options] --replay [MAP]
//                                   search the route on MAP (res/map.tmj in
//                                   the working directory when none is
//                                   given), then play it as button input
//                                   through the whole game loop, headless
//   levelcheck [options] --show [MAP]
//                                   the same in a window, at the game's pace
//                                   (silently when there is no audio device)
//   levelcheck [options] --export-replay FILE [MAP]
//                                   search the route on MAP (res/map.tmj when
//                                   none is given), play it headless as
//                                   --replay does and write that run as a
//                                   replay the game plays (prollo --replay);
//                                   with --replay or --show, the run played
//   levelcheck --lint MAP           only load and lint the map (0 loaded, 1 refused)
//   levelcheck --same-cells A B     load two maps and compare their cells
//                                   (0 the same, 1 one is refused, 2 they differ)
//   levelcheck --help               this, in short, on stdout (exit 0)
//
// --margin N: use only shots that still land on the same ledge when the
// charge or the aim is off by up to N updates or steps (default 1).
// --threads N: worker processes that play the search's shots (default: one
// per processor); nothing printed depends on it.
// --max-seconds S: stop the search after S seconds, as SIGINT or SIGTERM do.
// --export-replay FILE: also write the route's run as a replay; nothing is
// written unless the route played to the end as the search said.
//
// Exit status:
//   0  a route was found (and, with --replay or --show, played to the end)
//   1  the map is refused: the game will not load it, or it has not exactly
//      one spawn to search from
//   2  no route out through the top
//   3  stopped (SIGINT, SIGTERM, --max-seconds) before the search ended
//   4  the replay did not go where the search said (or, with
//      --export-replay, the file could not be written)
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
#include <cerrno>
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
#include "LevelFile.hpp"
#include "Map.hpp"
#include "Pack.hpp"
#include "Player.hpp"
#include "Recorder.hpp"
#include "Replay.hpp"
#include "Run.hpp"
#include "config.hpp"
#include "filebuf.hpp"
#include "headless.hpp"
#include "input.hpp"
#include "plim_testing.h"

#include <poll.h>
#include <sched.h>
#include <sys/wait.h>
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

// Rows of the map being checked: the game's summary line and its screen
// count rows from 1 at the bottom, and the reports say both.
int map_rows = 0;

// The row the game's summary gives a cell row (0 at the top).
int summary_row(int cell_row) { return map_rows - cell_row; }

// "(40, 87) px, cell (2, 5), row 60": a position as the game has it, as
// level.txt counts cells (column and row from 0 at the top left) and as the
// game's summary counts rows (1 at the bottom).
std::string where(const Vec2& p) {
    char text[96];
    const int row = (int)std::floor(p.y / CFG_TSIZE);
    std::snprintf(text, sizeof text, "(%.0f, %.0f) px, cell (%d, %d), row %d", p.x, p.y,
                  (int)std::floor(p.x / CFG_TSIZE), row, summary_row(row));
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
const int MAX_THREADS = 256;   // --threads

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
    double top = 0.0;                  // the least y the player's centre has had since set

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
        top = std::min(top, player->pos.y);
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
    if (map.get(col, row) != CELL_SOLID) col = (x + 3) / CFG_TSIZE;
    while (map.get(col - 1, row) == CELL_SOLID) col--;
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
    std::vector<Vec2> rests; // every resting spot reached, the spawn first
    double difficulty = 0.0; // of the route found (find_route)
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

// --- the search's shots, shared out among worker processes ------------------
//
// The game keeps its state in globals (the framework's held buttons, the
// button tracker, the entity ids) and a Game ends the framework when it goes,
// so one process runs one game. Each worker is a forked process with a Run of
// its own, started before this process starts the framework; it is fed jobs
// over a pipe and answers over another. What a shot does depends only on the
// body it starts from and its buttons, so the answers are the same whichever
// worker plays them, and the search decides everything from them in the same
// order whatever the number of workers.

// One piece of an expansion: one aim, a run of charges.
struct Job {
    Body start;
    int turn;
    int first, last; // charges, MIN_CHARGE <= first <= last <= MAX_CHARGE
};

// What one shot came to.
struct ShotEnd {
    Landing landing;
    Body body;  // where it ended
    double top; // the least y the player's centre had on the way
};

bool write_whole(int fd, const void* data, std::size_t size) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = write(fd, p, size);
        if (n < 0 && errno == EINTR && !stop_signal) continue;
        if (n <= 0) return false;
        p += n;
        size -= (std::size_t)n;
    }
    return true;
}

// false at the end of the pipe, on an error, or when a stop signal came
bool read_whole(int fd, void* data, std::size_t size) {
    char* p = static_cast<char*>(data);
    while (size > 0) {
        const ssize_t n = read(fd, p, size);
        if (n < 0 && errno == EINTR && !stop_signal) continue;
        if (n <= 0) return false;
        p += n;
        size -= (std::size_t)n;
    }
    return true;
}

// The player keeps no trail in the search: trails never touch the player,
// and with nothing past the player's slot but the trail its update has just
// made, the game's update need look at two slots only.
struct DropTrails : RunHooks {
    bool updated(Game& game) override {
        for (int i = 1; i < Game::SLOTS && game.entities[i]; i++) {
            delete game.entities[i];
            game.entities[i] = nullptr;
        }
        return false;
    }
};

// A run of the level at path for the search: updates only, no trails.
// The player, or null after the game has logged why it did not start.
Player* start_search_run(Run& loop, DropTrails& drop, const char* path) {
    loop.add(&drop);
    loop.drawing = false;
    loop.game.poll_events = false;
    loop.game.update_slots = 2;
    loop.game.map_path = path;
    Player* player = loop.start() == 0 ? dynamic_cast<Player*>(loop.game.entities[0]) : nullptr;
    if (player) plim_testing_unpace();
    return player;
}

// Plays a job's shots: from its body, turn, press, and for each charge in
// turn let go for one more update, press again and settle, then go back to
// the charging body for the next.
void shoot(Runner& run, const Job& job, ShotEnd* out) {
    load(*run.player, job.start);
    run.game.quit_requested = false;
    reset_buttons();
    run.turn(job.turn);
    run.press();
    run.wait(job.first - MIN_CHARGE);
    for (int n = job.first; n <= job.last; n++) {
        run.wait(1);
        const Body charging = save(*run.player);
        run.press();
        run.top = run.player->pos.y;
        const bool settled = run.settle();
        const Player& p = *run.player;
        ShotEnd& end = out[n - job.first];
        if (run.exited())
            end.landing = {Landing::Exit, 0, 0, 0, 0};
        else if (!settled)
            end.landing = {Landing::Lost, 0, 0, 0, 0};
        else
            end.landing = rest_landing(*run.game.map, p);
        end.body = save(p);
        end.top = run.top;
        load(*run.player, charging);
        run.game.quit_requested = false;
        reset_buttons();
        // The charging update just replayed saw the button up.
    }
}

// A worker: jobs in, their shots out (a status word, 0 when every shot was
// played to its end, then one ShotEnd per charge), until the pipe closes.
int serve(const char* path, int in, int out) {
    std::signal(SIGPIPE, SIG_IGN); // a parent that has gone is seen as a failed write
    SDL_LogSetPriority(SDL_LOG_CATEGORY_APPLICATION, SDL_LOG_PRIORITY_CRITICAL);
    DropTrails drop;
    Run loop;
    Player* player = start_search_run(loop, drop, path);
    if (!player) return 1;
    Runner run(loop, player);
    Job job;
    std::vector<ShotEnd> ends;
    while (!stop_signal && read_whole(in, &job, sizeof job)) {
        ends.assign((std::size_t)(job.last - job.first + 1), ShotEnd());
        shoot(run, job, ends.data());
        const int32_t status = run.stopped ? 1 : 0;
        if (!write_whole(out, &status, sizeof status) ||
            !write_whole(out, ends.data(), ends.size() * sizeof(ShotEnd)))
            break;
    }
    return 0;
}

class Pool {
public:
    Pool() = default;
    Pool(const Pool&) = delete;
    Pool& operator=(const Pool&) = delete;

    // Forks count workers on the level at path; false (and a line on stderr)
    // when the system refuses a pipe or a process.
    bool start(int count, const char* path) {
        std::fflush(stdout);
        std::fflush(stderr);
        for (int i = 0; i < count; i++) {
            int to[2], from[2];
            if (pipe(to) != 0) return refused("pipe");
            if (pipe(from) != 0) {
                close(to[0]);
                close(to[1]);
                return refused("pipe");
            }
            const pid_t pid = fork();
            if (pid < 0) {
                close(to[0]), close(to[1]), close(from[0]), close(from[1]);
                return refused("fork");
            }
            if (pid == 0) {
                // Only its own ends: a worker that held another's would keep
                // that one from ever seeing its pipe close.
                for (const Worker& w : workers) close(w.to), close(w.from);
                close(to[1]);
                close(from[0]);
                _exit(serve(path, to[0], from[1]));
            }
            close(to[0]);
            close(from[1]);
            workers.push_back({pid, to[1], from[0], -1});
        }
        return true;
    }

    // Every job's shots, ends[j] for jobs[j]; false when the search must stop,
    // with why in stopped_by. Progress counts spots and shots + those done.
    bool run(const std::vector<Job>& jobs, std::vector<std::vector<ShotEnd>>& ends, long spots, long shots,
             const char*& stopped_by) {
        ends.assign(jobs.size(), {});
        std::size_t next = 0, done = 0;
        auto give = [&](Worker& w) {
            w.job = -1;
            if (next == jobs.size()) return true;
            w.job = (int)next;
            return write_whole(w.to, &jobs[next++], sizeof(Job));
        };
        for (Worker& w : workers)
            if (!give(w)) return failed(stopped_by);
        std::vector<pollfd> fds;
        std::vector<Worker*> who;
        while (done < jobs.size()) {
            if ((stopped_by = watch.stop_reason())) return false;
            watch.report(spots, shots);
            fds.clear();
            who.clear();
            for (Worker& w : workers)
                if (w.job >= 0) fds.push_back({w.from, POLLIN, 0}), who.push_back(&w);
            // A tenth of a second at most between looks at the clock and the signals.
            if (poll(fds.data(), fds.size(), 100) < 0 && errno != EINTR) return failed(stopped_by);
            for (std::size_t i = 0; i < fds.size(); i++) {
                if (!fds[i].revents) continue;
                Worker& w = *who[i];
                const Job& job = jobs[(std::size_t)w.job];
                std::vector<ShotEnd>& got = ends[(std::size_t)w.job];
                got.resize((std::size_t)(job.last - job.first + 1));
                int32_t status = 1;
                if (!read_whole(w.from, &status, sizeof status) || status != 0 ||
                    !read_whole(w.from, got.data(), got.size() * sizeof(ShotEnd)))
                    return failed(stopped_by);
                done++;
                shots += (long)got.size();
                if (!give(w)) return failed(stopped_by);
            }
        }
        return true;
    }

    // Each worker is told to stop (one in the middle of a shot stops at its
    // next update) and waited for.
    ~Pool() {
        for (Worker& w : workers) {
            close(w.to);
            kill(w.pid, SIGTERM);
        }
        for (Worker& w : workers) {
            close(w.from);
            waitpid(w.pid, nullptr, 0);
        }
    }

private:
    struct Worker {
        pid_t pid;
        int to, from; // the pipes' ends this process keeps
        int job;      // the job it is playing, or -1
    };
    std::vector<Worker> workers;

    static bool refused(const char* what) {
        std::fprintf(stderr, "levelcheck: %s: %s\n", what, std::strerror(errno));
        return false;
    }
    static bool failed(const char*& stopped_by) {
        stopped_by = watch.stop_reason();
        if (!stopped_by) stopped_by = "a search process that ended early";
        return false;
    }
};

// How many pieces each aim's charges are cut into: enough jobs that the
// workers finish an expansion together, few enough that replaying the
// charge up to a piece's first shot costs nothing much.
const int PIECES = 4;

// What the shots of one charge did from one resting spot.
struct ChargeReach {
    int rise = 0;             // pixels the centre rose above its rest, aimed as near straight up as it turns
    Landing lands = {Landing::Lost, 0, 0, 0, 0}; // where that shot ended
    int best_rise = 0;        // the most any aim gave
    Landing highest = {Landing::Lost, 0, 0, 0, 0}; // the highest rest any aim reached (or the way out)
    double highest_aim = 0.0; // radians, the aim that reached it (the one nearest straight up)
};

struct Reach {
    Vec2 from;        // the resting spot
    double up = 0.0;  // the aim nearest straight up it turns to, radians
    ChargeReach by_charge[MAX_CHARGE + 1];
};

// Best-first from the spawn, highest resting spot first. Every distinct
// resting pixel is expanded once with every aim and every charge.
Outcome search(Pool& pool, Runner& run, Route& route, int least, std::vector<Reach>* reaches) {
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
        route.rests.clear();
        for (const Node& n : nodes) {
            route.rests.push_back(n.body.pos);
            if (n.body.pos.y < route.highest.y) route.highest = n.body.pos;
        }
    };

    std::vector<Job> jobs;
    std::vector<std::vector<ShotEnd>> ends;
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
        // The strongest charges first: they fly longest, and the long jobs
        // given out first leave the short ones to even out the end.
        jobs.clear();
        const int span = MAX_CHARGE - MIN_CHARGE + 1;
        for (int piece = PIECES - 1; piece >= 0; piece--)
            for (int turn : turns)
                jobs.push_back({start, turn, MIN_CHARGE + span * piece / PIECES,
                                MIN_CHARGE + span * (piece + 1) / PIECES - 1});
        if (!pool.run(jobs, ends, (long)nodes.size(), route.shots, route.stopped_by)) {
            sum_up();
            return Outcome::Stopped;
        }
        std::vector<std::vector<Landing>> grid(turns.size(), std::vector<Landing>(MAX_CHARGE + 1));
        std::vector<std::vector<const ShotEnd*>> shot(turns.size(), std::vector<const ShotEnd*>(MAX_CHARGE + 1));
        for (size_t ki = 0; ki < turns.size(); ki++) grid[ki][0] = grid[ki][1] = {Landing::Lost, 0, 0, 0, 0};
        for (size_t j = 0; j < jobs.size(); j++) {
            const size_t ki = (size_t)(std::lower_bound(turns.begin(), turns.end(), jobs[j].turn) - turns.begin());
            for (int n = jobs[j].first; n <= jobs[j].last; n++) {
                shot[ki][n] = &ends[j][(size_t)(n - jobs[j].first)];
                grid[ki][n] = shot[ki][n]->landing;
                route.shots++;
            }
        }
        if (reaches) {
            Reach r;
            r.from = start.pos;
            size_t up = 0;
            for (size_t ki = 0; ki < turns.size(); ki++) {
                const double aim = std::clamp(start.aim + turns[ki] * 0.0625, -1.4, 1.4);
                if (std::abs(aim) < std::abs(r.up) - 1e-9 || ki == 0) r.up = aim, up = ki;
            }
            for (int n = MIN_CHARGE; n <= MAX_CHARGE; n++) {
                ChargeReach& c = r.by_charge[n];
                c.rise = (int)std::lround(start.pos.y - shot[up][n]->top);
                c.lands = shot[up][n]->landing;
                c.best_rise = c.rise;
                c.highest = c.lands;
                c.highest_aim = r.up;
                for (size_t ki = 0; ki < turns.size(); ki++) {
                    const ShotEnd& e = *shot[ki][n];
                    const double aim = std::clamp(start.aim + turns[ki] * 0.0625, -1.4, 1.4);
                    c.best_rise = std::max(c.best_rise, (int)std::lround(start.pos.y - e.top));
                    // The way out beats any rest; a higher rest beats a lower
                    // one; of equals, the aim nearer straight up.
                    auto rank = [](const Landing& l) {
                        return l.kind == Landing::Exit ? -1e9 : l.kind == Landing::Rest ? (double)l.y : 1e9;
                    };
                    const double a = rank(e.landing), b = rank(c.highest);
                    if (a < b || (a == b && std::abs(aim) < std::abs(c.highest_aim) - 1e-9))
                        c.highest = e.landing, c.highest_aim = aim;
                }
            }
            reaches->push_back(r);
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
            const Shot s = {turns[pick.ki], pick.n};
            if (landing.kind == Landing::Exit) {
                route.legs.push_back({s, pick.cm, pick.am, Vec2(), false, 0.0});
                for (int i = at; i > 0; i = nodes[i].parent)
                    route.legs.push_back({nodes[i].shot, nodes[i].charge_margin, nodes[i].aim_margin,
                                          nodes[i].body.pos, false, 0.0});
                std::reverse(route.legs.begin(), route.legs.end());
                route.start = nodes[0].body;
                sum_up();
                return Outcome::Found;
            }
            seen.insert(landing);
            nodes.push_back({shot[pick.ki][pick.n]->body, at, s, pick.cm, pick.am});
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

// Prints one "lint:" line for each thing found in the map and in what its
// file holds beside it; returns how many.
int lint(const LevelReport& file, const Map& map) {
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
            else if (v == (uint32_t)CELL_SPAWN)
                spawns.push_back(c);
            else if (v > (uint32_t)CELL_LAST_DRAWN)
                unseen.push_back(c);
            else if (v > (uint32_t)CELL_SOLID && v < (uint32_t)(CELL_SOLID + CELL_WAVE_TILES))
                brick_like.push_back(c); // the rest of the brick's own row of tiles
        }
    if (!flipped.empty())
        say(plural((long)flipped.size(), "flipped or rotated cell", "flipped or rotated cells") + " at " +
            cell_list(flipped) +
            ": the game does not flip tiles and treats these as empty (horizontally flipped ones log \"tile is "
            "negative\" once each); paint them again with the brush unflipped (Tiled's X, Y and Z keys flip "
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

    if (file.tileset) {
        if (file.tileset_gid && file.firstgid != 1)
            say("the first tile set starts at gid " + std::to_string(file.firstgid) +
                ", not 1: the game reads a cell as tile (cell - 1) of tset.bmp, so every tile is off by " +
                std::to_string((long)file.firstgid - 1) + "; make tset.bmp the first tile set of the map");
        const char* base = std::strrchr(file.tileset_file, '/') ? std::strrchr(file.tileset_file, '/') + 1
                                                                 : file.tileset_file;
        if (*base && std::strncmp(base, "tset.", 5) != 0)
            say(std::string("the first tile set is '") + file.tileset_file +
                "', not tset.bmp: Tiled shows its tiles, the game draws tset.bmp's");
    }
    const int named = std::min(file.later_layers, (int)LevelReport::MAX_LAYERS);
    for (int i = 0; i < named; i++)
        say(std::string("tile layer '") + file.later[i].name + "' (the " + ordinal(file.later[i].ordinal) +
            " from the bottom of Tiled's Layers list) is ignored: the game reads only the lowest layer; merge it "
            "into that one or delete it");
    if (file.later_layers > named)
        say(plural(file.later_layers - named, "more tile layer", "more tile layers") +
            " above those are ignored as well");
    // Plain base64 that stops early leaves the rest of the level empty: a
    // line break or any other character outside base64 ends the text.
    const std::size_t cells = (std::size_t)map.width * map.height;
    if (file.packing == LevelPacking::None && file.data_cells < cells)
        say("the layer's data ends after " + std::to_string(file.data_cells) + " of " + std::to_string(cells) +
            " cells" +
            (file.data_digits < file.data_chars ? ", at character " + std::to_string(file.data_digits + 1)
                                                : std::string()) +
            ": the rest of the level is empty; save the map again from Tiled");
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
            if (map.get((int)x, (int)y) == CELL_SPAWN) n++;
    return n;
}

// The map as text, with the route drawn in: "+" where the player's centre
// passed, the shot's number (1-9, then a-z) where it came to rest. Without a
// route: "o" on every resting spot the search reached and "^" on the highest,
// so a designer sees where the climb stops. Each line starts with the cell
// row and the row as the game's summary counts it.
void print_picture(const Map& map, const Route& route, const std::vector<Vec2>& path) {
    std::vector<std::string> rows(map.height, std::string(map.width, ' '));
    for (uint32_t y = 0; y < map.height; y++)
        for (uint32_t x = 0; x < map.width; x++) {
            const int v = map.get((int)x, (int)y);
            rows[y][x] = v == CELL_SOLID ? '#' : v == CELL_SPAWN ? 'S' : v != CELL_EMPTY ? ':' : '.';
        }
    auto mark = [&](const Vec2& p, char c) {
        const int x = (int)std::floor(p.x / CFG_TSIZE), y = (int)std::floor(p.y / CFG_TSIZE);
        if (x >= 0 && y >= 0 && x < (int)map.width && y < (int)map.height) {
            char& cell = rows[y][x];
            // The path and the spots reached draw only over empty cells.
            if ((c != '+' && c != 'o') || cell == '.' || cell == ':') cell = c;
        }
    };
    for (const Vec2& p : path) mark(p, '+');
    for (size_t i = 0; i + 1 < route.legs.size(); i++)
        mark(route.legs[i].rest, i < 9 ? (char)('1' + i) : (char)('a' + (i - 9) % 26));
    if (route.legs.empty()) {
        for (size_t i = 1; i < route.rests.size(); i++) mark(route.rests[i], 'o');
        if (route.rests.size() > 1) mark(route.highest, '^');
        std::printf("  # brick  . empty  : any other cell  S spawn  o a resting spot reached  ^ the highest "
                    "one\n");
    } else {
        std::printf("  # brick  . empty  : any other cell  S spawn  + the player's path  "
                    "1-9, a-z where shot 1, 2, ... comes to rest\n");
    }
    std::printf("  cell row, row\n");
    for (uint32_t y = 0; y < map.height; y++)
        std::printf("  %3u %3d %s\n", y, summary_row((int)y), rows[y].c_str());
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

// What a check is asked for beyond the map.
struct Options {
    int least = DEFAULT_MARGIN; // --margin
    bool picture = false;       // --picture
    bool reach = false;         // --reach
    int threads = 1;            // --threads: worker processes for the search
    const char* export_path = nullptr; // --export-replay: where the route's run goes
};

// A margin counts up to this much in the difficulty: past ten updates or
// steps either way nobody needs to be exact.
const int DIFFICULTY_CAP = 10;

// What one shot adds to the level's difficulty: 1 for a shot that forgives
// exactly one charge update and one aim step either way (a window of 3 x 3
// shots that land alike), less for a wider window, more for a narrower one.
double shot_difficulty(int charge_margin, int aim_margin) {
    const int c = std::min(charge_margin, DIFFICULTY_CAP), a = std::min(aim_margin, DIFFICULTY_CAP);
    return 9.0 / ((2.0 * c + 1.0) * (2.0 * a + 1.0));
}

// "row 12 (5, 51)" for a rest, "the top" for the way out, "-" for a shot
// that never came to rest.
std::string landing_text(const Landing& l) {
    if (l.kind == Landing::Exit) return "top";
    if (l.kind == Landing::Lost) return "-";
    return std::to_string(summary_row((int)std::floor(l.y / (double)CFG_TSIZE)));
}

// The reach table: for each expanded resting spot, how high each charge
// carries straight up (or as near as the aim turns) and where that shot
// lands, and the highest any aim of that charge lands.
void print_reach(const std::vector<Reach>& reaches) {
    static const int CHARGES[] = {10, 20, 30, 40, 50, 60, 70, 80, 90, 100};
    std::printf("reach, from each resting spot the search expanded (the spawn first): rises are pixels the "
                "player's centre climbs above its rest (16 to a row); rows count from 1 at the bottom, as the "
                "game's summary does; top: out through the top, -: never comes to rest\n");
    int most_up = 0, most_any = 0, most_rows = INT_MIN;
    for (const Reach& r : reaches) {
        std::printf("  from %s, straight up is %+.0f deg:\n", where(r.from).c_str(), r.up * DEGREES_PER_RADIAN);
        std::printf("    charge         ");
        for (int n : CHARGES) std::printf("%5d", n);
        std::printf("\n    up: rises px   ");
        for (int n : CHARGES) std::printf("%5d", r.by_charge[n].rise);
        std::printf("\n    up: lands row  ");
        for (int n : CHARGES) std::printf("%5s", landing_text(r.by_charge[n].lands).c_str());
        std::printf("\n    any aim: rises ");
        for (int n : CHARGES) std::printf("%5d", r.by_charge[n].best_rise);
        std::printf("\n    highest row    ");
        for (int n : CHARGES) std::printf("%5s", landing_text(r.by_charge[n].highest).c_str());
        std::printf("\n");
        const int from_row = summary_row((int)std::floor(r.from.y / CFG_TSIZE));
        for (int n = MIN_CHARGE; n <= MAX_CHARGE; n++) {
            const ChargeReach& c = r.by_charge[n];
            most_up = std::max(most_up, c.rise);
            most_any = std::max(most_any, c.best_rise);
            if (c.highest.kind == Landing::Rest)
                most_rows = std::max(most_rows, summary_row((int)std::floor(c.highest.y / (double)CFG_TSIZE)) - from_row);
        }
    }
    if (reaches.empty()) return;
    std::printf("reach figures: %s; the most any shot rose: %d px straight up, %d px at any aim; the most rows "
                "a shot climbed to a rest: %s\n",
                plural((long)reaches.size(), "spot", "spots").c_str(), most_up, most_any,
                most_rows == INT_MIN ? "none" : std::to_string(most_rows).c_str());
}

// Lints the map at path, finds the route and prints it; the exit status.
int find_route(const char* path, const Options& options, Route& route) {
    const int least = options.least;
    {
        LevelFile file(path);
        Map* map = new Map(file);
        const bool loaded = map && !map->error;
        const int spawns = loaded ? spawn_count(*map) : 0;
        if (loaded) {
            map_rows = (int)map->height;
            std::printf("%s: %u x %u cells", path, map->width, map->height);
            if (spawns == 1) std::printf(", spawn at %s", where(spawn_position(*map)).c_str());
            std::printf("\n");
            lint(file.report, *map);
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
    // The workers go before this process starts the framework: a fork
    // copies only the thread that calls it, and SDL has threads of its own.
    Pool pool;
    if (!pool.start(options.threads, path)) return EXIT_STOPPED;
    // The search only reads the player's body; its frames are never shown,
    // and it would log every sound it plays and every trail. Only its own
    // report matters: the framework logs on its own again before the route
    // is printed.
    SDL_LogSetPriority(SDL_LOG_CATEGORY_APPLICATION, SDL_LOG_PRIORITY_CRITICAL);
    DropTrails drop;
    Run loop;
    Player* player = start_search_run(loop, drop, path);
    if (!player) {
        SDL_LogSetPriority(SDL_LOG_CATEGORY_APPLICATION, SDL_LOG_PRIORITY_INFO);
        return EXIT_REFUSED;
    }
    Game& game = loop.game;
    Runner run(loop, player);
    std::vector<Reach> reaches;
    const Outcome outcome = search(pool, run, route, least, options.reach ? &reaches : nullptr);
    watch.clear();
    if (outcome != Outcome::Found) {
        SDL_LogSetPriority(SDL_LOG_CATEGORY_APPLICATION, SDL_LOG_PRIORITY_INFO);
        if (options.picture && outcome != Outcome::NoRest) print_picture(*game.map, route, {});
        if (options.reach) print_reach(reaches);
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
    if (options.picture) print_picture(*game.map, route, trace);
    if (options.reach) print_reach(reaches);

    std::printf("route, %s. Aim: steps Left or Right from where the previous shot left it (straight up at the "
                "spawn), 0.0625 rad (3.6 deg) each. Margins: charge updates / aim steps either side that land "
                "alike:\n",
                plural((long)route.legs.size(), "shot", "shots").c_str());
    int narrowest = INT_MAX, narrowest_at = 0, narrowest_aim = INT_MAX, banks = 0;
    double difficulty = 0.0;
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
        difficulty += shot_difficulty(leg.charge_margin, leg.aim_margin);
    }
    std::printf("figures: %s, %d of them off a wall; narrowest charge margin %d (shot %d), narrowest aim "
                "margin %d; %s reached, %s simulated\n",
                plural((long)route.legs.size(), "shot", "shots").c_str(), banks, narrowest, narrowest_at,
                narrowest_aim, plural(route.spots, "resting spot", "resting spots").c_str(),
                plural(route.shots, "shot", "shots").c_str());
    std::printf("difficulty %.1f: each shot adds 9 / ((2 x charge margin + 1) x (2 x aim margin + 1)), margins "
                "counted up to %d; a shot that forgives one update and one step either way adds 1.0\n",
                difficulty, DIFFICULTY_CAP);
    route.difficulty = difficulty;
    return EXIT_ROUTE;
}

// Plays the route through Game::init and the frame loop, checking every
// landing against the search; with export_path, writes the run as a replay.
int replay(const char* path, const Route& route, bool show, const char* export_path) {
    // The run starts as the game's own process starts one: the search's runs
    // left the framework's held buttons, its frame count and the press
    // tracker as they ended, and a recording made from there would not be
    // what a fresh game replays.
    plim_testing_reset();
    input_update();
    Recorder recorder;
    Run loop;
    if (export_path) loop.add(&recorder);
    Game& game = loop.game;
    game.map_path = path;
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
    if (!ended) return EXIT_REPLAY;
    if (export_path) {
        recorder.finish(game);
        std::string why;
        if (!recorder.replay.save(export_path, &why)) {
            std::printf("export: %s\n", why.c_str());
            return EXIT_REPLAY;
        }
        const uint64_t updates = recorder.replay.inputs.size();
        std::printf("export: %s: %llu updates (%llu:%02llu of play), %zu bytes\n", export_path,
                    (unsigned long long)updates, (unsigned long long)(updates * 16 / 60000),
                    (unsigned long long)(updates * 16 / 1000 % 60), recorder.replay.encode().size());
    }
    return EXIT_ROUTE;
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
    LevelFile file(path);
    Map* map = new Map(file);
    const bool loaded = map && !map->error;
    if (loaded) {
        std::printf("%s: %u x %u cells\n", path, map->width, map->height);
        if (lint(file.report, *map) == 0) std::printf("lint: nothing found\n");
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

void usage(FILE* out) {
    std::fprintf(out,
                 "usage: levelcheck [--margin N] [--threads N] [--max-seconds S] [--picture] [--reach] MAP | PACK\n"
                 "       levelcheck [options] --replay [MAP] | --show [MAP] | --export-replay FILE [MAP]\n"
                 "       levelcheck --lint MAP | --same-cells MAP MAP | --help\n"
                 "exit status: 0 route found, 1 map refused, 2 no route, 3 stopped, 4 replay differs, 64 usage\n");
}

void help() {
    usage(stdout);
    std::printf("\n"
                "Proves that a level can be won: lints MAP, then searches shots from the spawn,\n"
                "through the game's own rules, until one leaves through the top; prints the route.\n"
                "\n"
                "  MAP               lint the map and search a route out through the top\n"
                "  PACK              check every level of a pack file (maps relative to its folder)\n"
                "  --picture         also print the map with the route drawn in (with no route:\n"
                "                    the resting spots reached and the highest of them)\n"
                "  --reach           how high each charge carries from each resting spot searched\n"
                "  --threads N       search on N worker processes (default: one per processor)\n"
                "  --margin N        use only shots that land on the same ledge with the charge\n"
                "                    or the aim off by up to N either way (default %d)\n"
                "  --max-seconds S   stop the search after S seconds and print what it found\n"
                "  --replay [MAP]    find the route on MAP (res/map.tmj in the working directory\n"
                "                    when none is given) and play it through the whole game, headless\n"
                "  --show [MAP]      the same in a window, at the game's pace\n"
                "  --export-replay FILE [MAP]\n"
                "                    find the route and play it as --replay does, and write that\n"
                "                    run to FILE as a replay (prollo --map MAP --replay FILE)\n"
                "  --lint MAP        only load and lint the map (0 loaded, 1 refused)\n"
                "  --same-cells A B  compare two maps' cells (0 the same, 1 one refused, 2 differ)\n"
                "  -h, --help        print this help and exit\n"
                "\n"
                "docs/level.md explains the report.\n",
                DEFAULT_MARGIN);
}

// Asked for, the usage is the answer: stdout and success. Anywhere else it
// is a complaint.
bool asks_for_help(int argc, char** argv) {
    for (int i = 1; i < argc; i++)
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) return true;
    return false;
}

// A pack: a JSON object with a "levels" array (a map has "layers").
bool is_pack(const char* path) {
    std::size_t size = 0;
    if (filebuf_read(path, &size) != 0) return false;
    cJSON* root = cJSON_ParseWithLength(filebuf, size);
    const bool pack = cJSON_IsArray(cJSON_GetObjectItem(root, "levels")) && !cJSON_GetObjectItem(root, "layers");
    cJSON_Delete(root);
    return pack;
}

// Checks every level of the pack at path, each map relative to the pack's
// folder, then sums them up; the worst exit status (a stop ends the check).
// The pack is read by the game's own reader: one it would refuse is refused
// here, with the same line.
int check_pack(const char* path, const Options& options) {
    struct Level {
        std::string name, map;
    };
    std::vector<Level> levels;
    std::string pack_name;
    {
        Pack pack;
        if (pack.load(path) != 0) {
            std::printf("%s: the pack is refused, as the game would refuse it\n", path);
            return EXIT_REFUSED;
        }
        pack_name = pack.name;
        const std::string folder =
            std::strrchr(path, '/') ? std::string(path, (std::size_t)(std::strrchr(path, '/') - path + 1)) : "";
        for (const PackLevel& l : pack.levels) levels.push_back({l.name, folder + l.map});
    }
    std::printf("pack %s (%s): %s\n", pack_name.c_str(), path,
                plural((long)levels.size(), "level", "levels").c_str());
    std::vector<std::string> lines;
    int worst = EXIT_ROUTE;
    for (size_t i = 0; i < levels.size(); i++) {
        const Level& l = levels[i];
        std::printf("\n== level %zu of %zu: %s\n", i + 1, levels.size(), l.name.c_str());
        int status = EXIT_REFUSED;
        Route route;
        if (l.map.empty())
            std::printf("level %zu names no map\n", i + 1);
        else
            status = find_route(l.map.c_str(), options, route);
        char line[256];
        if (status == EXIT_ROUTE)
            std::snprintf(line, sizeof line, "route, %s, difficulty %.1f", plural((long)route.legs.size(), "shot", "shots").c_str(),
                          route.difficulty);
        else
            std::snprintf(line, sizeof line, "%s", status == EXIT_REFUSED ? "refused" : status == EXIT_NO_ROUTE ? "no route" : "stopped");
        lines.push_back("  " + std::to_string(i + 1) + "  " + l.name + " (" + l.map + "): " + line);
        worst = std::max(worst, status);
        if (status == EXIT_STOPPED) break;
    }
    std::printf("\npack %s:\n", pack_name.c_str());
    for (const std::string& line : lines) std::printf("%s\n", line.c_str());
    return worst;
}

// The processors this process may run on.
int processors() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return CPU_COUNT(&set);
    const long n = sysconf(_SC_NPROCESSORS_ONLN);
    return n > 0 ? (int)n : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (asks_for_help(argc, argv)) {
        help();
        return 0;
    }
    Options options;
    options.threads = std::min(processors(), MAX_THREADS);
    bool bad = false;
    std::vector<const char*> words;
    for (int i = 1; i < argc; i++) {
        if (std::strcmp(argv[i], "--picture") == 0) {
            options.picture = true;
        } else if (std::strcmp(argv[i], "--reach") == 0) {
            options.reach = true;
        } else if (std::strcmp(argv[i], "--margin") == 0 && i + 1 < argc) {
            options.least = (int)number(argv[++i], 0, MAX_CHARGE);
            bad = bad || options.least < 0;
        } else if (std::strcmp(argv[i], "--threads") == 0 && i + 1 < argc) {
            options.threads = (int)number(argv[++i], 1, MAX_THREADS);
            bad = bad || options.threads < 0;
        } else if (std::strcmp(argv[i], "--export-replay") == 0 && i + 1 < argc) {
            options.export_path = argv[++i];
            bad = bad || !*options.export_path;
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
    if (!bad && words.size() <= 2 && (std::strcmp(mode, "--replay") == 0 || std::strcmp(mode, "--show") == 0) &&
        (words.size() == 1 || words[1][0] != '-')) {
        const bool show = std::strcmp(mode, "--show") == 0;
        const char* path = words.size() == 2 ? words[1] : "res/map.tmj";
        Route route;
        // A tool, not the game: it may pick SDL's drivers, and gives the
        // caller's back for --show's window.
        testing_support::HeadlessDrivers headless;
        const int found = find_route(path, options, route);
        if (found != EXIT_ROUTE) return found;
        if (show) {
            headless.restore();
            audio_or_silence();
        }
        return replay(path, route, show, options.export_path);
    }
    // Exporting is a replay: it needs a map, never a pack.
    if (!bad && options.export_path && words.size() <= 1 && (words.empty() || mode[0] != '-')) {
        const char* path = words.empty() ? "res/map.tmj" : mode;
        if (is_pack(path)) {
            std::fprintf(stderr, "levelcheck: %s is a pack: --export-replay takes one map\n", path);
            return EXIT_USAGE;
        }
        testing_support::HeadlessDrivers headless;
        Route route;
        const int found = find_route(path, options, route);
        if (found != EXIT_ROUTE) return found;
        return replay(path, route, false, options.export_path);
    }
    if (!bad && words.size() == 1 && mode[0] != '-') {
        testing_support::HeadlessDrivers headless;
        int found;
        if (is_pack(mode)) {
            found = check_pack(mode, options);
        } else {
            Route route;
            found = find_route(mode, options, route);
        }
        filebuf_deinit();
        return found;
    }
    usage(stderr);
    return EXIT_USAGE;
}
