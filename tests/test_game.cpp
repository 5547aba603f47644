// The game object: start-up order and its failures, the entity table, the
// update pass, layered drawing, quitting and teardown.
#include <climits>
#include <functional>
#include <string>
#include <unistd.h>

#include "Entity.hpp"
#include "Game.hpp"
#include "Map.hpp"
#include "config.hpp"
#include "event_push.hpp"
#include "input.hpp"
#include "world_support.hpp"

namespace {

using testing_support::LogCapture;
using testing_support::ScratchDir;

// What the probes did, in order: "u3" updated, "d3" drawn, "~3" deleted.
struct Journal {
    std::vector<std::string> events;
    std::string joined() const {
        std::string s;
        for (const auto& e : events) s += e + " ";
        return s;
    }
    int count(const std::string& e) const {
        int n = 0;
        for (const auto& x : events) n += x == e;
        return n;
    }
};

class Probe : public Entity {
public:
    Probe(Journal* j, std::string tag, int layer = 0) : journal(j), tag(std::move(tag)), layer(layer) {}
    // The destructor writes to the journal, so the journal must outlive the probes.
    ~Probe() override {
        journal->events.push_back("~" + tag);
        if (on_delete) on_delete();
    }
    void update(Game& game) override {
        journal->events.push_back("u" + tag);
        if (on_update) on_update(game);
    }
    void draw(const Camera&) const override {
        journal->events.push_back("d" + tag);
        if (on_draw) on_draw();
    }
    int drawLayer() const override { return layer; }

    Journal* journal;
    std::string tag;
    int layer;
    std::function<void(Game&)> on_update;
    std::function<void()> on_draw;
    std::function<void()> on_delete;
};

class GameObject : public ::testing::Test {
protected:
    // No charge sound beside this executable: start-up stops there.
    static void SetUpTestSuite() {
        world::Assets a;
        a.charge = false;
        a.tset = true;
        world::install_assets(a);
        // A charge.wav left over from elsewhere would let start-up pass the point where these
        // tests expect it to stop.
        unlink((testing_support::exe_dir() + "res/charge.wav").c_str());
    }

    // A running game without Game::init: the map and the framework only.
    void start() {
        // The one solid cell at (0, 0) covers pixels 0..15 both ways; the drawing tests sample
        // inside and beside it.
        world::write_map({"#...............", "................"});
        game.map = new Map("res/map.tmj");
        ASSERT_FALSE(game.map->error) << log.joined();
        ASSERT_EQ(PLIM_Init(cfg), 0) << log.joined();
    }

    // Once appended, the probe belongs to the game, which deletes it; the returned pointer is only
    // for looking at it or setting hooks.
    Probe* put(const std::string& tag, int layer = 0) {
        Probe* p = new Probe(&journal, tag, layer);
        EXPECT_EQ(game.entityAppend(p), 0);
        return p;
    }
    // Fills slots 0..n-1 with probes tagged by their slot.
    void fill(int n) {
        // Tags match slots only when the table starts empty, because an append takes the lowest
        // free slot.
        for (int i = 0; i < n; i++) put(std::to_string(i));
    }

    LogCapture log;
    ScratchDir dir;
    Journal journal;
    // Members are destroyed in reverse order, so game goes first and its probes can still write to
    // journal. Moving it above journal would break that.
    Game game;
};

TEST_F(GameObject, FullTableRefusesAndChangesNothing) {
    fill(Game::SLOTS);
    Entity* before[Game::SLOTS];
    for (int i = 0; i < Game::SLOTS; i++) before[i] = game.entities[i];
    Probe* extra = new Probe(&journal, "x");
    // Cleared so that the message searched for below can only come from the refused append.
    log.clear();
    EXPECT_EQ(game.entityAppend(extra), 1);
    EXPECT_TRUE(log.contains("entities array is full")) << log.joined();
    for (int i = 0; i < Game::SLOTS; i++) ASSERT_EQ(game.entities[i], before[i]) << "slot " << i;
    EXPECT_EQ(journal.count("~x"), 0) << "the caller still owns it";
    delete extra;
}

TEST_F(GameObject, DeleteFreesTheFirstMatchAndAppendReusesIt) {
    fill(10);
    game.entities[6]->id = game.entities[2]->id; // two entities share an id
    game.entityDelete(game.entities[2]->id);
    EXPECT_EQ(game.entities[2], nullptr);
    EXPECT_NE(game.entities[6], nullptr) << "only the first match goes";
    EXPECT_EQ(journal.count("~2"), 1);
    game.entityDelete(0xFFFFFFFFu); // nobody: nothing changes
    for (int i = 0; i < 10; i++) EXPECT_EQ(game.entities[i] == nullptr, i == 2) << "slot " << i;
    // Slots 2 and 5 are now both free, and the two appends must fill them in that order.
    game.entityDelete(game.entities[5]->id);
    Probe* p = put("new");
    EXPECT_EQ(game.entities[2], p) << "the lowest free slot";
    Probe* q = put("newer");
    EXPECT_EQ(game.entities[5], q);
}

TEST_F(GameObject, ClearDeletesEveryEntity) {
    put("0");
    put("1");
    // Placed by hand beyond a long run of empty slots, so a clear that stopped at the first gap
    // would leave it behind.
    game.entities[1023] = new Probe(&journal, "1023");
    game.entitiesClear();
    for (Entity* e : game.entities) ASSERT_EQ(e, nullptr);
    EXPECT_EQ(journal.joined(), "~0 ~1 ~1023 ");
    game.entitiesClear(); // empty: nothing happens
    EXPECT_EQ(journal.events.size(), 3u);
}

TEST_F(GameObject, UpdatePassSeesTheTableAsItChanges) {
    start();
    fill(10);
    game.entityDelete(game.entities[1]->id);
    journal.events.clear();
    // Slot 3 deletes slot 7 before the pass gets there; slot 4 then appends
    // into slot 1 (behind it: next pass), slot 7 and slot 10 (ahead: this pass).
    bool done = false;
    // On the first pass this frees slot 7. Slot 1 is already empty and slot 10 was never used, so
    // the three appends from slot 4 land in 1, 7 and 10. Setting done there keeps the second pass
    // free of changes, which lets it show that the entity in slot 1 now runs.
    static_cast<Probe*>(game.entities[3])->on_update = [&done](Game& g) {
        if (!done) g.entityDelete(g.entities[7]->id);
    };
    static_cast<Probe*>(game.entities[4])->on_update = [this, &done](Game& g) {
        if (done) return;
        done = true;
        for (const char* tag : {"behind", "ahead", "far"}) g.entityAppend(new Probe(&journal, tag));
    };
    ASSERT_FALSE(game.update());
    ASSERT_NE(game.entities[10], nullptr);
    EXPECT_EQ(static_cast<Probe*>(game.entities[10])->tag, "far");
    EXPECT_EQ(journal.joined(), "u0 u2 u3 ~7 u4 u5 u6 uahead u8 u9 ufar ");
    journal.events.clear();
    ASSERT_FALSE(game.update());
    EXPECT_EQ(journal.joined(), "u0 ubehind u2 u3 u4 u5 u6 uahead u8 u9 ufar ");
}

// A search that keeps only its player lowers update_slots; the pass then
// stops there, and an entity appended below the bound in this pass still runs.
TEST_F(GameObject, UpdatePassEndsAtUpdateSlots) {
    start();
    fill(4);
    game.update_slots = 3;
    journal.events.clear();
    // A fixed id lets the hook of slot 0 name its target without a capture. The later probe has an
    // id of its own, so the same hook does not delete it on the second pass.
    game.entities[1]->id = 1001;
    static_cast<Probe*>(game.entities[0])->on_update = [](Game& g) { g.entityDelete(1001); };
    static_cast<Probe*>(game.entities[2])->on_update = [this](Game& g) {
        // The check for an empty slot keeps the second pass from appending another probe.
        if (!g.entities[1]) g.entityAppend(new Probe(&journal, "late"));
    };
    ASSERT_FALSE(game.update());
    EXPECT_EQ(journal.joined(), "u0 ~1 u2 ") << "slot 3 is past the bound; slot 1 refilled behind the pass";
    journal.events.clear();
    ASSERT_FALSE(game.update());
    EXPECT_EQ(journal.joined(), "u0 ulate u2 ");
}

TEST_F(GameObject, DrawsMapThenLayersInSlotOrder) {
    start();
    // Writes to the table directly to choose the slot, which append does not allow. The slot must
    // be empty, since an old entity there would be lost without being deleted.
    auto at = [&](int slot, int layer) {
        Probe* p = new Probe(&journal, std::to_string(slot), layer);
        game.entities[slot] = p;
        return p;
    };
    at(7, 0);
    Probe* three = at(3, 0);
    at(900, -1);
    at(5, INT_MAX);
    // Layers sort before slots, so slot 900 at layer -1 comes ahead of slot 3. The two extreme
    // values INT_MIN and INT_MAX mean that the entity is not drawn.
    at(6, INT_MIN);
    at(12, 4);
    // Slot 3 paints a blue square over the solid cell (0, 0) the map draws.
    three->on_draw = [] {
        PLIM_DrawSetColor(0.0f, 0.0f, 1.0f);
        PLIM_DrawRectangle(true, 0, 0, 8, 8);
    };
    ASSERT_EQ(PLIM_DrawBegin(), 0);
    // Fills the screen with red first, so that pixel (100, 100) turns black only if Game::draw
    // clears it.
    PLIM_DrawSetColor(1.0f, 0.0f, 0.0f);
    PLIM_DrawRectangle(true, 0, 0, 256, 256); // Game::draw must clear this
    game.draw();
    EXPECT_EQ(journal.joined(), "d900 d3 d7 d12 ");
    EXPECT_EQ(world::hex(world::pixel(2, 2)), "#0000FF") << "entities over the map";
    // (12, 12) lies in the solid cell but outside the 8 x 8 blue square, so the map's white shows
    // there.
    EXPECT_EQ(world::hex(world::pixel(12, 12)), "#FFFFFF") << "the map's tile";
    EXPECT_EQ(world::hex(world::pixel(100, 100)), "#000000") << "cleared to black";
    journal.events.clear();
    ASSERT_FALSE(game.update());
    EXPECT_EQ(journal.count("u5"), 1) << "never drawn, still updated";
    EXPECT_EQ(journal.count("u6"), 1);
}

TEST_F(GameObject, EmptyTableDrawsOnlyTheMap) {
    start();
    ASSERT_EQ(PLIM_DrawBegin(), 0);
    game.draw();
    EXPECT_EQ(world::hex(world::pixel(12, 12)), "#FFFFFF");
    EXPECT_EQ(world::hex(world::pixel(20, 12)), "#000000");
}

// quit() only sets a flag. The update in progress still returns false, and the next one returns
// true before it touches events, buttons or entities.
TEST_F(GameObject, QuitLetsTheFrameFinishThenStopsWithoutPumping) {
    start();
    Probe* p = put("0");
    p->on_update = [](Game& g) { g.quit(); };
    EXPECT_FALSE(game.update()) << "the frame of the quit is still drawn";
    EXPECT_TRUE(game.quit_requested);
    SDL_Event e{};
    e.type = SDL_USEREVENT;
    // The event and the held button are planted between the two updates; a second update that did
    // any input work would consume one and register the other.
    ASSERT_EQ(SDL_PushEvent(&e), 1);
    plim_testing_hold(PLIM_BUTTON_A, true);
    EXPECT_TRUE(game.update());
    // The count of 1 comes from the first update.
    EXPECT_EQ(journal.count("u0"), 1) << "no entity updated";
    EXPECT_EQ(SDL_PeepEvents(&e, 1, SDL_PEEKEVENT, SDL_USEREVENT, SDL_USEREVENT), 1) << "the queue was not pumped";
    EXPECT_EQ(input_pressed(4), 0) << "the button tracker did not advance";
}

TEST_F(GameObject, WindowCloseStopsTheLoop) {
    start();
    put("0");
    testing_support::push_quit();
    // Unlike quit(), a window close is reported by the same update that receives it, after the
    // entities have run.
    EXPECT_TRUE(game.update());
    EXPECT_EQ(journal.count("u0"), 1) << "this pass still ran";
}

TEST_F(GameObject, TeardownReleasesMapThenEntitiesThenFramework) {
    {
        // A local Game is used so that its destructor runs inside the test, where the journal can
        // be read afterwards.
        Game g;
        world::write_map({"................"});
        g.map = new Map("res/map.tmj");
        ASSERT_EQ(PLIM_Init(cfg), 0);
        for (int slot : {0, 500, 1023}) {
            Probe* p = new Probe(&journal, std::to_string(slot));
            // Runs inside the destructor of g, so it sees how far teardown has come: the map
            // pointer must already be null, while the window must still exist.
            p->on_delete = [this, &g] {
                journal.events.push_back(g.map ? "map" : "nomap");
                journal.events.push_back(plim_testing_window() ? "window" : "nowindow");
            };
            g.entities[slot] = p;
        }
    }
    EXPECT_EQ(journal.joined(), "~0 nomap window ~500 nomap window ~1023 nomap window ");
    EXPECT_EQ(plim_testing_window(), nullptr);
}

// The scratch directory has no map file, and the map is read before the framework starts, so no
// window is opened and no entity is spawned.
TEST_F(GameObject, InitWithoutMapFailsBeforeAnyWindow) {
    EXPECT_EQ(game.init(), 1);
    EXPECT_TRUE(log.contains("filebuf_read failed")) << log.joined();
    EXPECT_EQ(plim_testing_window(), nullptr);
    for (Entity* e : game.entities) ASSERT_EQ(e, nullptr);
}

// The order this pins down is map and spawns, then the framework, then the sounds one by one.
// shot.wav loads, charge.wav is missing, and init returns 1 there, leaving the earlier steps in
// place.
TEST_F(GameObject, InitStopsAtTheFirstMissingSound) {
    world::write_map({"@..............."});
    EXPECT_EQ(game.init(), 1);
    EXPECT_NE(game.entities[0], nullptr) << "spawned before the framework started";
    EXPECT_NE(plim_testing_window(), nullptr);
    EXPECT_NE(plim_testing_sound(0), nullptr) << "res/shot.wav";
    EXPECT_EQ(plim_testing_sound(1), nullptr);
    EXPECT_EQ(plim_testing_sound(2), nullptr) << "res/bounce.wav was not tried";
    bool charge_logged = false, bounce_logged = false;
    for (const std::string& l : log.lines()) {
        // The charge message must begin with the file path, while any mention of bounce, wherever
        // it stands in a line, counts as an attempt to load it.
        charge_logged |= l.rfind("res/charge.wav: ", 0) == 0;
        bounce_logged |= l.find("bounce") != std::string::npos;
    }
    EXPECT_TRUE(charge_logged) << log.joined();
    EXPECT_FALSE(bounce_logged) << log.joined();
}

}  // namespace
