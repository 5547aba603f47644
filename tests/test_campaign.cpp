// The campaign through the real frame loop: a small pack climbed by the
// routes levelcheck finds for it (title, every level, cards, end card,
// summary), its records and bindings kept for a second run that continues
// where the first stopped; the menus from a virtual pad alone; the pauses
// that come by themselves.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "Campaign.hpp"
#include "Ghost.hpp"
#include "hash.hpp"
#include "Map.hpp"
#include "Player.hpp"
#include "Run.hpp"
#include "event_push.hpp"
#include "savefile.hpp"
#include "world_support.hpp"

namespace {

using testing_support::LogCapture;
using testing_support::ScratchDir;

// Three small levels, each a climb of one to four shots.
const std::vector<std::vector<std::string>> LEVELS = {
    {"#......#########",
     "#..............#",
     "#..............#",
     "#......@.......#",
     "################"},
    {"##########.....#",
     "#..............#",
     "#..............#",
     "#.......########",
     "#..............#",
     "#..............#",
     "#..@...........#",
     "################"},
    {"#####....#######",
     "#..............#",
     "#.......########",
     "#..............#",
     "#..............#",
     "#########......#",
     "#..............#",
     "#..............#",
     "#............@.#",
     "################"},
};

void write_level(const std::string& path, const std::vector<std::string>& rows) {
    std::vector<int32_t> cells;
    for (const std::string& row : rows)
        for (char c : row) cells.push_back(c == '#' ? 1 : c == '@' ? 31 : 0);
    testing_support::write_file(path, testing_support::map_json(cells, static_cast<uint32_t>(rows[0].size()),
                                                                static_cast<uint32_t>(rows.size())));
}

// pack/pack.json with the three levels, named One, Two and Three.
void write_pack() {
    const char* names[] = {"One", "Two", "Three"};
    std::string levels;
    for (size_t i = 0; i < LEVELS.size(); i++) {
        const std::string map = "levels/" + std::to_string(i + 1) + ".tmj";
        write_level("pack/" + map, LEVELS[i]);
        levels += std::string(i ? "," : "") + "{\"name\": \"" + names[i] + "\", \"map\": \"" + map + "\"}";
    }
    testing_support::write_file("pack/pack.json", "{\"name\": \"Small\", \"levels\": [" + levels + "]}");
}

struct Shot {
    int turn;  // aim steps, negative to the left
    int charge;
};

// The route in what levelcheck prints, shot by shot.
std::vector<Shot> read_route(FILE* f) {
    std::vector<Shot> shots;
    char line[512];
    while (std::fgets(line, sizeof line, f)) {
        int n = 0, steps = 0, charge = 0;
        char side = 0;
        if (std::sscanf(line, " %d aim %c%d charge %d", &n, &side, &steps, &charge) == 4 && n == (int)shots.size() + 1)
            shots.push_back({side == 'L' ? -steps : steps, charge});
    }
    return shots;
}

std::vector<Shot> route_of(const std::string& map) {
    // Two workers each: the suite runs many cases at once.
    const std::string cmd = std::string(LEVELCHECK_DIR) + "levelcheck --threads 2 " + map;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return {};
    std::vector<Shot> shots = read_route(p);
    EXPECT_EQ(pclose(p), 0) << cmd;
    return shots;
}

// Holds the buttons the test asks for, at every update, before it reads
// them, as a player's keys are.
struct Pilot : RunHooks {
    uint32_t mask = 0;
    void beforeUpdate(Game&) override {
        for (uint32_t b = 0; b <= PLIM_BUTTON_B; b++) plim_testing_hold(b, (mask >> b) & 1u);
    }
};

const uint32_t LEFT = 1u << PLIM_BUTTON_LEFT, RIGHT = 1u << PLIM_BUTTON_RIGHT, UP = 1u << PLIM_BUTTON_UP,
               DOWN = 1u << PLIM_BUTTON_DOWN, A = 1u << PLIM_BUTTON_A, B = 1u << PLIM_BUTTON_B;

// One campaign run on the pack, with its files in data/, started headless.
class Session {
public:
    Campaign campaign;
    Pilot pilot;
    ::Run run{&campaign};
    bool ended = false;

    explicit Session(const std::string& data, const std::string& pack = "pack/pack.json") {
        run.add(&pilot);
        EXPECT_EQ(campaign.open(pack.c_str()), 0);
        campaign.keep((data + "/records.json").c_str(), (data + "/settings.json").c_str(),
                      (data + "/replays").c_str());
        campaign.configure(run.game, 0, false);
        EXPECT_EQ(run.start(), 0);
        campaign.started(run.game);
        plim_testing_unpace();
    }

    void step(uint32_t mask = 0) {
        pilot.mask = mask;
        if (!ended) ended = !run.step();
    }
    void press(uint32_t mask) {
        step(mask);
        step(0);
    }

    Player* player() const {
        for (Entity* e : run.game.entities)
            if (Player* p = dynamic_cast<Player*>(e)) return p;
        return nullptr;
    }

    // Nothing held until the player rests on a ledge (as levelcheck judges
    // rest) or the level is over.
    void settle() {
        for (int i = 0; i < 3000 && !ended && campaign.screen == Campaign::Playing; i++) {
            const Player* p = player();
            if (p && p->state == Player::Ready && p->charge == 0.0 && p->vel.y == 0.0 &&
                p->collide(run.game, 1, 0, 1) && std::abs(p->vel.x) < 0.05 &&
                std::abs(p->remainder.x + 10.0 * p->vel.x) < 1.0)
                return;
            step();
        }
    }

    // A shot as levelcheck plays it: turn, press, charge, press, rest.
    void shoot(const Shot& s) {
        if (s.turn != 0)
            for (int i = 0; i <= std::abs(s.turn); i++) step(s.turn < 0 ? LEFT : RIGHT);
        step(A);
        for (int i = 0; i < s.charge - 1; i++) step();
        step(A);
        step();
        settle();
    }

    // From the title, A on Continue: the first unfinished level plays.
    void play_from_title() {
        step();
        press(A);
        step();
    }

    void climb(const std::vector<Shot>& route) {
        settle();
        for (const Shot& s : route) shoot(s);
    }

    std::string summary() const {
        char line[200];
        campaign.summary(run.game, line, sizeof line);
        return line;
    }
};

// What each update of a level left: the player's pose once per recorded
// update of the attempt, the state's hash, and some frames as drawn.
struct Probe : RunHooks {
    Campaign* campaign = nullptr;
    struct Pose {
        double x, y, angle;
    };
    std::vector<Pose> poses;
    std::vector<uint64_t> hashes;
    std::vector<std::vector<uint32_t>> frames;  // every 10th recorded update
    std::vector<std::vector<uint32_t>> boxes;   // the live player's 8 x 8 pixels, every update
    bool grab = false;

    static const Player* player_of(const Game& game) {
        for (Entity* e : game.entities)
            if (const Player* p = dynamic_cast<const Player*>(e)) return p;
        return nullptr;
    }
    bool updated(Game& game) override {
        const size_t n = campaign->attempt.replay.inputs.size();
        if (n < poses.size()) poses.clear(), hashes.clear();  // the attempt began again
        const Player* p = player_of(game);
        if (p && n == poses.size() + 1 && campaign->screen != Campaign::Watching) {
            poses.push_back({p->pos.x, p->pos.y, p->angle});
            hashes.push_back(state_hash_at(game, n));
        }
        return false;
    }
    void overlay(Game& game) override {
        if (!grab || campaign->screen != Campaign::Playing) return;
        std::vector<uint32_t> px(256 * 256);
        ASSERT_EQ(SDL_RenderReadPixels(plim_testing_renderer(), nullptr, SDL_PIXELFORMAT_RGB888, px.data(), 256 * 4), 0)
            << SDL_GetError();
        const Player* p = player_of(game);
        ASSERT_NE(p, nullptr);
        const int x = Entity::screenCoord(p->pos.x, game.camera.X()) - 4;
        const int y = Entity::screenCoord(p->pos.y, game.camera.Y()) - 4;
        std::vector<uint32_t> box;
        for (int dy = 0; dy < 8; dy++)
            for (int dx = 0; dx < 8; dx++) box.push_back(px[(y + dy) * 256 + x + dx] & 0xFFFFFF);
        boxes.push_back(box);
        if (hashes.size() % 10 == 0) frames.push_back(px);
    }
};

std::string best_run_path(const std::string& data, uint64_t hash) {
    BestRuns b;
    b.folder = data + "/replays";
    return b.path(hash);
}

// From the title: the list's line of level `index` (0 the first), its menu,
// then line `item` of that menu.
void choose_listed(Session& s, int index, int item) {
    ASSERT_EQ(s.campaign.screen, Campaign::Title);
    for (int i = 0; i < 1 + index; i++) s.press(DOWN);
    s.press(A);
    ASSERT_EQ(s.campaign.screen, Campaign::LevelMenu);
    for (int i = 0; i < item; i++) s.press(DOWN);
    s.press(A);
}


class CampaignLoop : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        world::install_assets({true, true, true, true});
        world::put_file(testing_support::exe_dir() + "res/font.bmp", world::bmp_white(96, 48));
    }
    void SetUp() override {
        write_pack();
        ASSERT_EQ(mkdir("data", 0755), 0);  // SDL makes the real one
    }
    void TearDown() override { plim_testing_reset(); }

    ScratchDir dir;
    LogCapture log;
};

// A finished level keeps its run; the title plays it back through the loop
// to the level's end whatever the player holds; the ghost of it is the run
// itself, update by update; a slower finish keeps the old best.
TEST_F(CampaignLoop, BestRunKeptWatchedAndItsGhostIsTheRun) {
    const std::vector<Shot> route = route_of("pack/levels/1.tmj");
    ASSERT_FALSE(route.empty());
    Pack pack;
    ASSERT_EQ(pack.load("pack/pack.json"), 0);
    const uint64_t one = pack.levels[0].hash;
    const std::string kept = best_run_path("data", one);
    Probe probe;
    std::vector<Probe::Pose> climbed;
    {
        Session s("data");
        probe.campaign = &s.campaign;
        s.run.add(&probe);
        s.play_from_title();
        s.climb(route);
        ASSERT_EQ(s.campaign.screen, Campaign::Card);
        climbed = probe.poses;
        Replay best;
        std::string why;
        ASSERT_TRUE(Replay::load(kept.c_str(), &best, &why)) << kept << ": " << why;
        EXPECT_EQ(best.level, one);
        EXPECT_EQ(best.start_row, 0);
        EXPECT_EQ(best.inputs.size(), s.campaign.card_frames);
        ASSERT_EQ(best.inputs.size(), climbed.size());

        // The ghost worked out ahead is where the player was at every update.
        Ghost ghost;
        ghost.compute(*s.run.game.map, best);
        ASSERT_EQ(ghost.path.size(), climbed.size());
        for (size_t i = 0; i < climbed.size(); i++) {
            ASSERT_EQ(ghost.path[i].x, climbed[i].x) << "update " << i + 1;
            ASSERT_EQ(ghost.path[i].y, climbed[i].y) << "update " << i + 1;
            ASSERT_EQ(ghost.path[i].angle, climbed[i].angle) << "update " << i + 1;
        }

        // Level two, then back to the title, and One's best run watched
        // while the player holds A and Up: the run plays as it was recorded.
        s.press(A);
        s.step();
        testing_support::push_key(SDL_KEYDOWN, SDL_SCANCODE_ESCAPE);
        s.step();
        s.press(UP);
        s.press(A);
        choose_listed(s, 0, 1);
        ASSERT_EQ(s.campaign.screen, Campaign::Watching);
        for (int i = 0; i < 20000 && s.campaign.screen == Campaign::Watching; i++) s.step(A | UP);
        EXPECT_EQ(s.campaign.screen, Campaign::Title);
        EXPECT_EQ(s.campaign.watch_verdict.rfind("replay: played as recorded: " + std::to_string(best.inputs.size()) +
                                                     " updates",
                                                 0),
                  0u)
            << s.campaign.watch_verdict;
        const Player* p = s.player();
        ASSERT_NE(p, nullptr);
        EXPECT_LT(p->pos.y, 0.0) << "the watched run left through the top";
        EXPECT_EQ(s.campaign.session_shots + s.run.game.shots, route.size()) << "what it shot was not the player's";

        // B leaves a playback early, back at the title.
        choose_listed(s, 0, 1);
        ASSERT_EQ(s.campaign.screen, Campaign::Watching);
        for (int i = 0; i < 30; i++) s.step();
        s.press(B);
        EXPECT_EQ(s.campaign.screen, Campaign::Title);
        EXPECT_EQ(s.campaign.watch_verdict.rfind("replay: left after ", 0), 0u) << s.campaign.watch_verdict;

        // A slower climb of One: the card says so, the kept run stays.
        choose_listed(s, 0, 0);
        s.step();
        ASSERT_EQ(s.campaign.screen, Campaign::Playing);
        for (int i = 0; i < 100; i++) s.step();
        s.climb(route);
        ASSERT_EQ(s.campaign.screen, Campaign::Card);
        EXPECT_EQ(s.campaign.card_better & 1, 0);
        Replay still;
        ASSERT_TRUE(Replay::load(kept.c_str(), &still, &why)) << why;
        EXPECT_EQ(still.encode(), best.encode());
    }
}

// The ghost changes nothing of the live run: the same buttons give the same
// state at every update with it on and off, the same ids, and the same
// pixels where the player is, which is drawn over it.
TEST_F(CampaignLoop, GhostIsDrawnUnderThePlayerAndTheRunNeverDependsOnIt) {
    const std::vector<Shot> route = route_of("pack/levels/1.tmj");
    ASSERT_FALSE(route.empty());
    {
        Session s("data");
        s.play_from_title();
        s.climb(route);
        ASSERT_EQ(s.campaign.screen, Campaign::Card);
    }
    struct Live {
        Probe probe;
        uint32_t ids = 0;
    };
    auto live = [&](bool ghost, Live* out) {
        plim_testing_reset();
        Session s("data");
        s.campaign.settings.ghost = ghost;
        out->probe.campaign = &s.campaign;
        out->probe.grab = true;
        s.run.add(&out->probe);
        s.step();
        choose_listed(s, 0, 0);
        const uint32_t first = Entity::next_id;
        // Another way up than the best run's: a late, weaker first shot.
        for (int i = 0; i < 40; i++) s.step();
        s.shoot({route[0].turn, route[0].charge * 3 / 4});
        for (size_t i = 1; i < route.size() && s.campaign.screen == Campaign::Playing; i++) s.shoot(route[i]);
        for (int i = 0; i < 20 && s.campaign.screen == Campaign::Playing; i++) s.step();
        out->ids = Entity::next_id - first;
    };
    Live on, off;
    live(true, &on);
    live(false, &off);
    ASSERT_GT(on.probe.hashes.size(), 100u);
    EXPECT_EQ(on.probe.hashes, off.probe.hashes);
    EXPECT_EQ(on.ids, off.ids);
    ASSERT_EQ(on.probe.boxes.size(), off.probe.boxes.size());
    for (size_t i = 0; i < on.probe.boxes.size(); i++)
        ASSERT_EQ(on.probe.boxes[i], off.probe.boxes[i]) << "the player's pixels at frame " << i;
    // Away from the player the ghost shows, a mix of its white sprite and
    // what is under it.
    ASSERT_EQ(on.probe.frames.size(), off.probe.frames.size());
    int mixed = 0;
    for (size_t f = 0; f < on.probe.frames.size(); f++)
        for (size_t i = 0; i < on.probe.frames[f].size(); i++) {
            const uint32_t a = on.probe.frames[f][i] & 0xFFFFFF, b = off.probe.frames[f][i] & 0xFFFFFF;
            if (a == b) continue;
            ASSERT_NE(a, 0xFFFFFFu) << "frame " << f << " pixel " << i << ": the ghost is see-through";
            ASSERT_GT(a & 0xFF, b & 0xFF) << "frame " << f << " pixel " << i << ": lighter for its white";
            mixed++;
        }
    EXPECT_GT(mixed, 0) << "no ghost to be seen";
    Settings saved;
    saved.load("data/settings.json");
    EXPECT_TRUE(saved.ghost);
}

// The pause's Show me plays the proof beside the level's map from the
// spawn and comes back to the pause; without a proof it says so; G and the
// pause's line switch the ghost, kept in the settings.
TEST_F(CampaignLoop, ShowMePlaysTheLevelsProofAndComesBackToThePause) {
    const std::vector<Shot> route = route_of("pack/levels/1.tmj");
    ASSERT_FALSE(route.empty());
    Pack pack;
    ASSERT_EQ(pack.load("pack/pack.json"), 0);
    Session s("data");
    s.play_from_title();
    s.climb(route);
    ASSERT_EQ(s.campaign.screen, Campaign::Card);
    // The run just kept stands in for the proof the checker writes.
    std::string bytes;
    ASSERT_EQ(savefile_slurp(best_run_path("data", pack.levels[0].hash).c_str(), 1 << 20, &bytes), 0);
    testing_support::write_file("pack/levels/1.replay", bytes);
    s.press(A);  // level two has no proof
    s.step();
    testing_support::push_key(SDL_KEYDOWN, SDL_SCANCODE_ESCAPE);
    s.step();
    ASSERT_EQ(s.campaign.screen, Campaign::Paused);
    s.press(DOWN);
    s.press(DOWN);
    s.press(A);
    EXPECT_EQ(s.campaign.screen, Campaign::Paused);
    EXPECT_EQ(s.campaign.note, "No proof is kept beside this level");
    // G, then the pause's Ghost line: off and on again, saved each time.
    testing_support::push_key(SDL_KEYDOWN, SDL_SCANCODE_G);
    s.step();
    testing_support::push_key(SDL_KEYUP, SDL_SCANCODE_G);
    EXPECT_FALSE(s.campaign.settings.ghost);
    Settings saved;
    saved.load("data/settings.json");
    EXPECT_FALSE(saved.ghost);
    s.press(DOWN);
    s.press(A);
    EXPECT_TRUE(s.campaign.settings.ghost);
    saved.load("data/settings.json");
    EXPECT_TRUE(saved.ghost);
    // Level one's proof, from its pause.
    s.press(DOWN);
    s.press(DOWN);  // Quit to title
    s.press(A);
    ASSERT_EQ(s.campaign.screen, Campaign::Title);
    choose_listed(s, 0, 0);
    s.step();
    ASSERT_EQ(s.campaign.screen, Campaign::Playing);
    for (int i = 0; i < 50; i++) s.step(RIGHT);
    testing_support::push_key(SDL_KEYDOWN, SDL_SCANCODE_ESCAPE);
    s.step();
    s.press(DOWN);
    s.press(DOWN);
    s.press(A);
    ASSERT_EQ(s.campaign.screen, Campaign::Watching);
    for (int i = 0; i < 20000 && s.campaign.screen == Campaign::Watching; i++) s.step();
    EXPECT_EQ(s.campaign.watch_verdict.rfind("replay: played as recorded", 0), 0u) << s.campaign.watch_verdict;
    s.step();
    EXPECT_EQ(s.campaign.screen, Campaign::Paused);
    EXPECT_EQ(s.campaign.level, 0);
    EXPECT_LE(s.campaign.level_frames, 1u) << "the level starts again from its spawn";
    const Player* p = s.player();
    ASSERT_NE(p, nullptr);
    EXPECT_GT(p->pos.y, 0.0);
    EXPECT_EQ(s.campaign.card_shots, route.size()) << "the proof's shots are not the player's";
}

TEST_F(CampaignLoop, ClimbedByLevelcheckRoutesThenContinuedWithItsBindings) {
    std::vector<std::vector<Shot>> routes;
    for (size_t i = 0; i < LEVELS.size(); i++) {
        routes.push_back(route_of("pack/levels/" + std::to_string(i + 1) + ".tmj"));
        ASSERT_FALSE(routes.back().empty()) << "no route for level " << i + 1;
    }
    {
        Session s("data");
        ASSERT_EQ(s.campaign.screen, Campaign::Title);
        EXPECT_EQ(s.campaign.level, 0);
        s.play_from_title();  // Continue: One
        ASSERT_EQ(s.campaign.screen, Campaign::Playing);
        s.climb(routes[0]);
        ASSERT_EQ(s.campaign.screen, Campaign::Card) << "level one not left through the top";
        EXPECT_EQ(s.campaign.card_shots, routes[0].size());
        EXPECT_EQ(s.campaign.card_better, 3);
        EXPECT_GT(s.campaign.card_frames, 100u);
        // The player binds B to X in the F1 window; the run keeps it.
        PLIM_ButtonBind(PLIM_BUTTON_B, SDL_SCANCODE_X);
        s.press(A);  // the card goes on to level two
        s.step();
        ASSERT_EQ(s.campaign.screen, Campaign::Playing);
        EXPECT_EQ(s.campaign.level, 1);
        s.step(0);
        // Escape pauses; Quit to title, then Quit.
        testing_support::push_key(SDL_KEYDOWN, SDL_SCANCODE_ESCAPE);
        s.step();
        ASSERT_EQ(s.campaign.screen, Campaign::Paused);
        s.press(UP);  // from Resume round to Quit to title
        s.press(A);
        ASSERT_EQ(s.campaign.screen, Campaign::Title);
        const int quit = static_cast<int>(s.campaign.titleLevels().size()) - 1;
        for (int i = 0; i < quit; i++) s.press(DOWN);
        s.press(A);
        EXPECT_TRUE(s.ended);
        EXPECT_TRUE(s.run.stopped_by_hook);
        EXPECT_EQ(s.summary().substr(s.summary().find(", ") - 0),
                  ", " + std::to_string(routes[0].size()) +
                      (routes[0].size() == 1 ? " shot" : " shots") +
                      " fired, 1 level finished, highest row 2 of 8 in level 2, not won");
    }
    plim_testing_reset();
    EXPECT_EQ(plim_testing_key(PLIM_BUTTON_B), SDL_SCANCODE_C) << "a new process starts on the default keys";
    {
        Session s("data");
        EXPECT_EQ(PLIM_ButtonKey(PLIM_BUTTON_B), SDL_SCANCODE_X) << "the saved binding is back";
        EXPECT_EQ(s.campaign.level, 1) << "the title continues at the first unfinished level";
        s.play_from_title();
        ASSERT_EQ(s.campaign.screen, Campaign::Playing);
        EXPECT_EQ(s.campaign.level, 1);
        for (int level = 1; level < 3; level++) {
            s.climb(routes[level]);
            ASSERT_EQ(s.campaign.screen, Campaign::Card) << "level " << level + 1;
            s.press(A);
            s.step();
        }
        ASSERT_EQ(s.campaign.screen, Campaign::End);
        EXPECT_TRUE(s.campaign.won);
        s.press(A);
        EXPECT_TRUE(s.ended);
        const size_t shots = routes[1].size() + routes[2].size();
        const std::string line = s.summary();
        EXPECT_EQ(line.substr(line.find(", ")),
                  ", " + std::to_string(shots) + " shots fired, 2 levels finished, highest row 10 of 10 in level 3, won");
        EXPECT_EQ(line.rfind("played 0:", 0), 0u) << line;
    }
    Records records;
    records.load("data/records.json");
    Pack pack;
    ASSERT_EQ(pack.load("pack/pack.json"), 0);
    for (size_t i = 0; i < pack.levels.size(); i++) {
        const LevelRecord* r = records.find(pack.levels[i].hash);
        ASSERT_NE(r, nullptr) << "level " << i + 1;
        EXPECT_EQ(r->fewest_shots, routes[i].size());
        EXPECT_GT(r->best_frames, 0u);
    }
    Settings settings;
    settings.load("data/settings.json");
    EXPECT_EQ(settings.keys[PLIM_BUTTON_B], SDL_SCANCODE_X);
}

// Virtual game controllers: SDL's own mapping for them puts controller
// button n on joystick button n.
class Pad {
public:
    // SDL holds back controller input while no window of the program has
    // the focus, and under the dummy video driver none ever does.
    Pad() { setenv("SDL_JOYSTICK_ALLOW_BACKGROUND_EVENTS", "1", 1); }
    void attach() {
        joy = testing_support::virtual_pad_attach();
        ASSERT_NE(joy, nullptr) << SDL_GetError();
    }
    void detach() {
        testing_support::virtual_pad_detach(joy);
        joy = nullptr;
    }
    void set(int button, bool down) { SDL_JoystickSetVirtualButton(joy, button, down ? 1 : 0); }
    SDL_Joystick* joy = nullptr;
};

TEST_F(CampaignLoop, TitlePauseAndSettingsFromAPadAlone) {
    Pad pad;
    Session s("data");
    pad.attach();
    s.step();
    auto push = [&](int button) {
        pad.set(button, true);
        s.step();
        pad.set(button, false);
        s.step();
    };
    // Title: Continue, "1 One -", Settings, Quit.
    ASSERT_EQ(s.campaign.titleLevels().size(), 4u);
    push(SDL_CONTROLLER_BUTTON_DPAD_DOWN);
    push(SDL_CONTROLLER_BUTTON_DPAD_DOWN);
    push(SDL_CONTROLLER_BUTTON_A);
    ASSERT_EQ(s.campaign.screen, Campaign::SettingsScreen);
    push(SDL_CONTROLLER_BUTTON_DPAD_LEFT);  // volume 10 -> 9
    push(SDL_CONTROLLER_BUTTON_DPAD_DOWN);
    push(SDL_CONTROLLER_BUTTON_A);          // mute
    EXPECT_EQ(Mix_MasterVolume(-1), 0);
    push(SDL_CONTROLLER_BUTTON_B);
    ASSERT_EQ(s.campaign.screen, Campaign::Title);
    EXPECT_EQ(s.campaign.cursor, 2) << "back on Settings";
    push(SDL_CONTROLLER_BUTTON_DPAD_UP);
    push(SDL_CONTROLLER_BUTTON_DPAD_UP);
    push(SDL_CONTROLLER_BUTTON_A);
    ASSERT_EQ(s.campaign.screen, Campaign::Playing);
    for (int i = 0; i < 30; i++) s.step();
    // Back restarts, and the clock with it; Start pauses and the clock stops.
    log.clear();
    push(SDL_CONTROLLER_BUTTON_BACK);
    EXPECT_TRUE(log.contains("level restarted")) << log.joined();
    EXPECT_LE(s.campaign.level_frames, 2u);
    push(SDL_CONTROLLER_BUTTON_START);
    ASSERT_EQ(s.campaign.screen, Campaign::Paused);
    const uint32_t frames = s.campaign.level_frames;
    for (int i = 0; i < 20; i++) s.step();
    EXPECT_EQ(s.campaign.level_frames, frames);
    // Down past Restart, Show me and Ghost to Settings and back, then down
    // to Quit to title.
    for (int i = 0; i < 4; i++) push(SDL_CONTROLLER_BUTTON_DPAD_DOWN);
    push(SDL_CONTROLLER_BUTTON_A);
    ASSERT_EQ(s.campaign.screen, Campaign::SettingsScreen);
    push(SDL_CONTROLLER_BUTTON_B);
    ASSERT_EQ(s.campaign.screen, Campaign::Paused);
    push(SDL_CONTROLLER_BUTTON_DPAD_DOWN);
    push(SDL_CONTROLLER_BUTTON_A);
    ASSERT_EQ(s.campaign.screen, Campaign::Title);
    push(SDL_CONTROLLER_BUTTON_DPAD_UP);  // from Continue up round to Quit
    push(SDL_CONTROLLER_BUTTON_A);
    EXPECT_TRUE(s.ended);
    pad.detach();
    Settings saved;
    saved.load("data/settings.json");
    EXPECT_TRUE(saved.mute);
    EXPECT_EQ(saved.volume, 9);
}

TEST_F(CampaignLoop, PausesByItselfWhenTheFocusOrThePadInUseGoes) {
    Pad pad;
    Session s("data");
    pad.attach();
    s.play_from_title();
    ASSERT_EQ(s.campaign.screen, Campaign::Playing);
    SDL_Event ev{};
    ev.type = SDL_WINDOWEVENT;
    ev.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    ev.window.windowID = SDL_GetWindowID(plim_testing_window());
    SDL_PushEvent(&ev);
    s.step();
    EXPECT_EQ(s.campaign.screen, Campaign::Paused);
    s.press(B);
    ASSERT_EQ(s.campaign.screen, Campaign::Playing);
    pad.set(SDL_CONTROLLER_BUTTON_DPAD_LEFT, true);  // the pad is in use
    s.step();
    pad.detach();
    s.step();
    EXPECT_EQ(s.campaign.screen, Campaign::Paused);
}

// The shipped pack, every level by the route its content check kept, from
// the title to the end card (tests/campaign.cmake gives the routes' folder).
TEST(ShippedPack, ClimbedThroughByTheRoutesOfItsChecks) {
    const char* routes = std::getenv("PROLLO_ROUTES");
    if (!routes) GTEST_SKIP() << "no PROLLO_ROUTES: the content checks keep the routes";
    world::install_assets({true, true, true, true});
    world::put_file(testing_support::exe_dir() + "res/font.bmp", world::bmp_white(96, 48));
    ScratchDir dir;
    LogCapture log;
    ASSERT_EQ(mkdir("data", 0755), 0);
    const std::string pack = std::string(PROLLO_SOURCE_DIR) + "res/pack.json";
    Session s("data", pack);
    std::vector<std::vector<Shot>> legs;
    uint32_t shots = 0;
    for (const PackLevel& l : s.campaign.pack.levels) {
        std::string id = l.map.substr(l.map.find_last_of('/') == std::string::npos ? 0 : l.map.find_last_of('/') + 1);
        id = id.substr(0, id.find('.'));
        FILE* f = std::fopen((std::string(routes) + "/" + id + ".txt").c_str(), "r");
        ASSERT_NE(f, nullptr) << "no kept route for " << l.map;
        legs.push_back(read_route(f));
        std::fclose(f);
        ASSERT_FALSE(legs.back().empty()) << l.map;
        shots += static_cast<uint32_t>(legs.back().size());
    }
    ASSERT_GE(legs.size(), 6u);
    s.play_from_title();
    for (size_t i = 0; i < legs.size(); i++) {
        ASSERT_EQ(s.campaign.screen, Campaign::Playing) << "level " << i + 1;
        ASSERT_EQ(s.campaign.level, static_cast<int>(i));
        s.climb(legs[i]);
        ASSERT_EQ(s.campaign.screen, Campaign::Card) << s.campaign.pack.levels[i].name << " not left through the top";
        EXPECT_EQ(s.campaign.card_shots, legs[i].size());
        s.press(A);
        s.step();
    }
    ASSERT_EQ(s.campaign.screen, Campaign::End);
    s.press(A);
    EXPECT_TRUE(s.ended);
    const std::string line = s.summary();
    const PackLevel& last = s.campaign.pack.levels.back();
    EXPECT_EQ(line.substr(line.find(", ")), ", " + std::to_string(shots) + " shots fired, " +
                                                std::to_string(legs.size()) + " levels finished, highest row " +
                                                std::to_string(last.height) + " of " + std::to_string(last.height) +
                                                " in level " + std::to_string(legs.size()) + ", won");
    Records records;
    records.load("data/records.json");
    for (const PackLevel& l : s.campaign.pack.levels) EXPECT_NE(records.find(l.hash), nullptr) << l.name;
}

}  // namespace
